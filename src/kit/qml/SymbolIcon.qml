// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// One of our own symbol drawings, in ink, `size` points square.
SymbolImage {
    property real size: 16

    width: size
    height: size
    Accessible.ignored: true
}

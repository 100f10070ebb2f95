// SPDX-License-Identifier: MIT
pragma Singleton
import QtQuick
import Kivimo.Kit

// Rich text built from plain texts, which are escaped on the way in.
QtObject {
    function escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }
    // A lead in the display font run into the rest in the text font; the
    // separator stands between them.
    function leadIn(lead, separator, rest) {
        const display = Fonts.displayFont(14);
        return "<span style=\"font-family:'" + display.family + "'; font-weight:" + display.weight + "\">"
            + escaped(lead) + "</span>" + separator + escaped(rest);
    }
}

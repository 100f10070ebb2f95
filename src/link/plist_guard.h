// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Property lists from outside (bundles of monitored programs) must not reach
// libplist unchecked: it walks nesting by recursion, expands every reference
// of a binary list into a fresh node, and aborts on a NUL inside a text. These
// checks read the bytes without recursion and refuse anything too big, too
// deep, too many nodes, or shaped unlike a property list.
namespace infoplist {

// Property lists we read are a few kilobytes; anything far bigger is not one.
inline constexpr qint64 MaxBytes = 1024 * 1024;
// Nesting of values, the top-level value being level 0.
inline constexpr int MaxDepthLevels = 32;
// Values and keys in one list, every place a shared binary object appears counted.
inline constexpr qint64 MaxNodes = 100'000;

// Whether bytes in the binary form ("bplist00") is a tree within the limits
// without NUL bytes in its texts.
bool binarySafe(const QByteArray &bytes);
// Whether bytes in the XML form is well-formed UTF-8 XML of the property-list
// vocabulary only, within the limits.
bool xmlSafe(const QByteArray &bytes);
// Whether libplist may read bytes: the guard of its form, chosen as libplist
// chooses it.
bool safe(const QByteArray &bytes);
// Whether libplist reads bytes as the binary form.
bool isBinary(const QByteArray &bytes);

} // namespace infoplist

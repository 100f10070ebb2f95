// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "platform/xml_plist.h"

// Property lists from outside (bundles of monitored programs) must not reach
// libplist unchecked: it walks nesting by recursion, expands every reference
// of a binary list into a fresh node, and aborts on a NUL inside a text. These
// checks read the bytes without recursion and refuse anything too big, too
// deep, too many nodes, or shaped unlike a property list.
namespace infoplist {

// The limits of the XML form's strict reading hold for the binary form too;
// there every place a shared object appears counts as a node.
using xmlplist::MaxBytes;
using xmlplist::MaxDepthLevels;
using xmlplist::MaxNodes;

// Whether bytes in the binary form ("bplist00") is a tree within the limits
// without NUL bytes in its texts.
bool binarySafe(const QByteArray &bytes);
// Whether bytes in the XML form passes the strict reading of xml_plist.h.
bool xmlSafe(const QByteArray &bytes);
// Whether libplist may read bytes: the guard of its form, chosen as libplist
// chooses it.
bool safe(const QByteArray &bytes);
// Whether libplist reads bytes as the binary form.
bool isBinary(const QByteArray &bytes);

} // namespace infoplist

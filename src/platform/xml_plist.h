// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The one strict reading of a property list's XML form, with no
// property-list library: the daemon reads its own Info.plist through it, and
// the bundles' reader checks every foreign list with it before libplist
// sees one. It takes only well-formed UTF-8 XML of the property-list
// vocabulary in its own shape, within the limits below.
namespace xmlplist {

// Property lists we read are a few kilobytes; anything far bigger is not one.
inline constexpr qint64 MaxBytes = 1024 * 1024;
// Nesting of values, the top-level value being level 0.
inline constexpr int MaxDepthLevels = 32;
// Values and keys in one list.
inline constexpr qint64 MaxNodes = 100'000;

enum class Kind { Dict, Array, String, OtherText, Flag };

// Told of every value in document order, keys and texts included.
class Visitor
{
public:
    virtual ~Visitor() = default;

    // A value at level begins; key is its key in a dictionary, empty in an
    // array or at the top.
    virtual void begin(int level, Kind kind, const QString &key) = 0;
    // The value begun last at level ends; text is a text value's content.
    virtual void end(int level, Kind kind, const QString &text) = 0;
};

// Whether bytes is such a list; visitor, when given, hears its values. A
// list that fails may have been heard in part.
bool walk(const QByteArray &bytes, Visitor *visitor = nullptr);

} // namespace xmlplist

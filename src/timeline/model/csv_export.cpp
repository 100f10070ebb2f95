// SPDX-License-Identifier: MIT
#include "timeline/model/csv_export.h"

namespace {

bool startsLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    // CR LF is a line break, not a control character a formula could hide
    // behind; the quotes it needs are protection enough.
    if (text.startsWith(QStringLiteral("\r\n")))
        return false;
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

// Every code point counts, including one that a combining mark after it
// folds into a larger character: a reader splits fields on the comma alone.
bool needsQuotes(const QString &text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case u',':
        case u'"':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case u'\u0085':
        case u'\u2028':
        case u'\u2029':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

QString csvField(const QString &text)
{
    QString field = startsLikeFormula(text) ? u'\'' + text : text;
    if (!needsQuotes(field))
        return field;
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

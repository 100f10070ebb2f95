// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QString>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/text/calendar.h"

// Between our Calendar and Qt strings on one side and ICU on the other; only
// the core's own .cpp files include this.
namespace icubridge {

icu::Locale locale(const Calendar &calendar);
std::unique_ptr<icu::TimeZone> timeZone(const Calendar &calendar);

// ICU dates are milliseconds.
inline double udate(double seconds)
{
    return seconds * 1000.0;
}

inline QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

inline icu::UnicodeString toUnicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

} // namespace icubridge

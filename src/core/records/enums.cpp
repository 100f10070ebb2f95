// SPDX-License-Identifier: MIT
#include "core/records/enums.h"

#include <utility>

namespace {
// Each table pairs every case of one enumeration with its stored text; both directions read the
// same table, so a case and its text are kept together in one place.
template<typename Enum, std::size_t N>
using RawTable = std::array<std::pair<Enum, const char16_t *>, N>;

constexpr RawTable<Sensor, 3> SensorRaw = {{
    {Sensor::mic, u"mic"},
    {Sensor::camera, u"camera"},
    {Sensor::network, u"network"},
}};
constexpr RawTable<MacState, 3> MacStateRaw = {{
    {MacState::idle, u"idle"},
    {MacState::locked, u"locked"},
    {MacState::asleep, u"asleep"},
}};
constexpr RawTable<MacContext, 3> MacContextRaw = {{
    {MacContext::active, u"active"},
    {MacContext::idle, u"idle"},
    {MacContext::locked, u"locked"},
}};
constexpr RawTable<FlagReason, 4> FlagReasonRaw = {{
    {FlagReason::lockedOrIdle, u"locked_or_idle"},
    {FlagReason::firstTime, u"first_time"},
    {FlagReason::oddHour, u"odd_hour"},
    {FlagReason::bigUpload, u"big_upload"},
}};
constexpr RawTable<Stance, 2> StanceRaw = {{
    {Stance::watch, u"watch"},
    {Stance::slide, u"slide"},
}};

// A linear search over at most four entries; a value missing from the table gives an empty text
// instead of failing.
template<typename Enum, std::size_t N>
QString toRaw(const RawTable<Enum, N> &table, Enum value)
{
    for (const auto &[e, raw] : table) {
        if (e == value)
            return QString::fromUtf16(raw);
    }
    return {};
}

template<typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const RawTable<Enum, N> &table, QStringView text)
{
    // Exact, case-sensitive comparison: "Mic" or " mic" gives no case.
    for (const auto &[e, raw] : table) {
        if (text == QStringView(raw))
            return e;
    }
    return std::nullopt;
}
} // namespace

QString rawString(Sensor value)
{
    return toRaw(SensorRaw, value);
}
QString rawString(MacState value)
{
    return toRaw(MacStateRaw, value);
}
QString rawString(MacContext value)
{
    return toRaw(MacContextRaw, value);
}
QString rawString(FlagReason value)
{
    return toRaw(FlagReasonRaw, value);
}
QString rawString(Stance value)
{
    return toRaw(StanceRaw, value);
}

// These specialisations back the declarations in the header; any other enumeration type used with
// parseRaw has no definition and fails at link time.
template<>
std::optional<Sensor> parseRaw<Sensor>(QStringView text)
{
    return fromRaw(SensorRaw, text);
}
template<>
std::optional<MacState> parseRaw<MacState>(QStringView text)
{
    return fromRaw(MacStateRaw, text);
}
template<>
std::optional<MacContext> parseRaw<MacContext>(QStringView text)
{
    return fromRaw(MacContextRaw, text);
}
template<>
std::optional<FlagReason> parseRaw<FlagReason>(QStringView text)
{
    return fromRaw(FlagReasonRaw, text);
}
template<>
std::optional<Stance> parseRaw<Stance>(QStringView text)
{
    return fromRaw(StanceRaw, text);
}

QString joinReasons(const QList<FlagReason> &reasons)
{
    // An empty list gives a null text, which the store keeps as NULL.
    if (reasons.isEmpty())
        return {};
    QStringList parts;
    parts.reserve(reasons.size());
    for (FlagReason r : reasons)
        parts << rawString(r);
    // Example: [firstTime, bigUpload] becomes "first_time,big_upload".
    return parts.join(u',');
}

QList<FlagReason> splitReasons(QStringView stored)
{
    QList<FlagReason> reasons;
    // Example: "first_time,,bogus,odd_hour" gives firstTime then oddHour; the empty piece is
    // skipped by the split and "bogus" by the failed parse.
    for (QStringView piece : stored.split(u',', Qt::SkipEmptyParts)) {
        if (const auto r = parseRaw<FlagReason>(piece))
            reasons << *r;
    }
    return reasons;
}

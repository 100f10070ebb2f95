// SPDX-License-Identifier: MIT
#include "timeline/model/name_order.h"

#include <unicode/coll.h>

#include "core/text/icu_bridge.h"

// Either collator may be null if ICU could not build it; compare skips a missing one.
struct NameOrder::Impl
{
    // Secondary strength ignores case and width; the tertiary collator only
    // breaks the ties that leaves.
    std::unique_ptr<icu::Collator> loose;
    std::unique_ptr<icu::Collator> strict;
};

namespace {

std::unique_ptr<icu::Collator> makeCollator(const icu::Locale &locale, icu::Collator::ECollationStrength strength)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    // A failure at creation or at setting numeric collation gives null, not a half-set collator.
    if (U_FAILURE(status) || !collator)
        return nullptr;
    collator->setStrength(strength);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status))
        return nullptr;
    return collator;
}

int compareWith(const icu::Collator &collator, const QString &a, const QString &b)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator.compare(reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                         reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()), status);
    // A failed comparison counts as equal, so the next stage decides.
    if (U_FAILURE(status))
        return 0;
    // ICU's results are -1, 0 and 1, which match the sign convention of compare.
    return int(result);
}

} // namespace

NameOrder::NameOrder(const Calendar &calendar)
    : m_impl(std::make_unique<Impl>())
{
    const icu::Locale locale = icubridge::locale(calendar);
    m_impl->loose = makeCollator(locale, icu::Collator::SECONDARY);
    m_impl->strict = makeCollator(locale, icu::Collator::TERTIARY);
}

NameOrder::~NameOrder() = default;

// Three stages, each used only on a tie: loose, then strict, then code units. Two names that
// differ only in case tie at secondary strength and are settled by the tertiary collator.
int NameOrder::compare(const QString &a, const QString &b) const
{
    if (m_impl->loose) {
        if (const int loose = compareWith(*m_impl->loose, a, b))
            return loose;
    }
    if (m_impl->strict) {
        if (const int strict = compareWith(*m_impl->strict, a, b))
            return strict;
    }
    // Equal to the collator (or no collator at all): code units decide, so
    // only equal texts compare equal.
    return QString::compare(a, b) < 0 ? -1 : (a == b ? 0 : 1);
}

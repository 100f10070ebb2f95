// SPDX-License-Identifier: MIT
#include "platform/bundle.h"

// A missing key, a non-text value or empty text all give no identifier.
std::optional<QString> BundleInfo::identifier() const
{
    const QVariant v = info.value(QStringLiteral("CFBundleIdentifier"));
    if (v.typeId() != QMetaType::QString || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/bundle.h"

// Bundles as directories with their information dictionary in
// Contents/Info.plist, read with libplist (XML or binary form).
class PlistBundle final : public Bundle
{
public:
    std::optional<BundleInfo> open(const QString &path) const override;
};

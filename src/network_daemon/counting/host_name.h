// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "network_daemon/counting/filter_flow.h"

// The host a flow is filed under: its remote name shortened to the part an
// owner registers, else its remote address as printed, else empty.
QString hostName(const FilterFlow &flow);

// The last two labels of a host name, or three under a common two-letter
// country suffix ("example.co.uk"), lower-cased; address literals unchanged.
QString registrableDomain(const QString &name);

// SPDX-License-Identifier: MIT
#pragma once

// Raises this process's soft limit on open descriptors to its hard limit, so
// the daemon's connections and its /proc scan don't share a few hundred
// descriptors; false (after one log line) when the limit stays as it was.
bool raiseDescriptorLimit();

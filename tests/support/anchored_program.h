// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A copy of a test program in a fresh folder of the temporary directory
// (root-owned and sticky), so a peer check accepts it when the tests run as
// root, wherever the build tree lies and whoever owns it. Copies live until
// the test program ends.
QString anchoredProgram(const QString &program);

// Whether anchored copies can pass a peer check: only root-owned programs do.
bool canAnchorPrograms();

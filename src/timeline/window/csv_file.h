// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Writes the text as UTF-8 to a temporary file that then replaces the file at
// path, so a failure leaves no half-written file. Gives the system's
// description of the failure, or an empty text on success.
QString writeTextFile(const QString &path, const QString &text);

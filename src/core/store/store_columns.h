// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

struct sqlite3_stmt;

// Column accessors of the row readers. NULL reads as 0, 0.0 or the empty text.
namespace column {
bool isNull(sqlite3_stmt *statement, int index);
qint64 integer(sqlite3_stmt *statement, int index);
double real(sqlite3_stmt *statement, int index);
QString text(sqlite3_stmt *statement, int index);
} // namespace column

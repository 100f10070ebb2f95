// SPDX-License-Identifier: MIT
#include "core/store/store_columns.h"

#include <sqlite3.h>

namespace column {
// The other accessors read NULL as 0, 0.0 or empty text, so this type check is how a reader tells
// a missing value (such as an unset end) from a real zero.
bool isNull(sqlite3_stmt *statement, int index)
{
    return sqlite3_column_type(statement, index) == SQLITE_NULL;
}

qint64 integer(sqlite3_stmt *statement, int index)
{
    return sqlite3_column_int64(statement, index);
}

double real(sqlite3_stmt *statement, int index)
{
    return sqlite3_column_double(statement, index);
}

QString text(sqlite3_stmt *statement, int index)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
    // SQLite gives a null pointer for a NULL column, read here as the empty text.
    if (!bytes)
        return QStringLiteral("");
    // The byte count is taken after the text call, so it measures the UTF-8 form just produced.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, index));
}
} // namespace column

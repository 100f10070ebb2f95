// SPDX-License-Identifier: MIT
#include "timeline/window/csv_file.h"

#include <QSaveFile>

#include "platform/log.h"

QString writeTextFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    // A failed open or a failed commit both fall through to errorString, which describes whichever
    // step failed.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        if (file.commit())
            return {};
    }
    const QString error = file.errorString();
    qCWarning(lcApp, "Can't write the export: %s", qUtf8Printable(error));
    return error;
}

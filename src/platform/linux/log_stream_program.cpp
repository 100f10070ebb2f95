// SPDX-License-Identifier: MIT
#include "platform/linux/log_stream_program.h"

#include <QDir>
#include <QFileInfo>

QString logStreamProgram(const QString &binDir, const QString &systemLog)
{
    if (QFileInfo(systemLog).isFile())
        return systemLog;
    // cleanPath folds the .. away: with binDir /usr/bin this gives
    // /usr/lib/kivimo/kivimo-sensorlog.
    return QDir::cleanPath(binDir + QStringLiteral("/../lib/kivimo/kivimo-sensorlog"));
}

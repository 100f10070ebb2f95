// SPDX-License-Identifier: MIT
#include "platform/desktop/log_stream_program.h"

#include <QDir>

QString logStreamProgram(const QString &binDir)
{
    // cleanPath folds the "..": a binDir of /opt/k/bin gives /opt/k/lib/kivimo/kivimo-sensorlog.
    return QDir::cleanPath(binDir + QStringLiteral("/../lib/kivimo/kivimo-sensorlog"));
}

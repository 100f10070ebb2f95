// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The program that streams the sensor attributions: the system's log tool
// where there is one, else Kivimo's own stand-in, lib/kivimo/kivimo-sensorlog
// beside the bin/ folder that holds the running program (installed or built).
QString logStreamProgram(const QString &binDir, const QString &systemLog = QStringLiteral("/usr/bin/log"));

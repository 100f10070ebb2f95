// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The program that streams the sensor attributions: always Kivimo's own,
// lib/kivimo/kivimo-sensorlog beside the bin/ folder that holds the running
// program (installed or built). A /usr/bin/log on Linux is some unrelated
// program, so nothing found on the system takes its place.
QString logStreamProgram(const QString &binDir);

// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the tests' own sound and video servers share: starting one as a child
// process, ending it, and pointing clients at it.

// Asks a child to end, and kills one that does not.
void endProcess(QProcess &process);

// Makes the children that process starts end with this test program, so a
// test that dies leaves no server or client running.
void endWithTest(QProcess &process);

// Starts program as a server and waits until its socket (a path) exists;
// false when it does not come up, with its own words in errors.
bool startListening(QProcess &server, const QString &program, const QStringList &arguments, const QString &socket,
                    QString &errors);

// Sets an environment variable of this process for the life of the object.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char *name, const QByteArray &value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;

private:
    const char *m_name;
    QByteArray m_previous;
};

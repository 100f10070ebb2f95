// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <QList>
#include <QString>
#include <QStringList>

#include "support/event_loop.h"

// Another account for a test program: its uid, group and supplementary groups.
struct TestAccount
{
    uid_t uid = 0;
    gid_t gid = 0;
    QList<gid_t> groups;
};

// Whether programs can be run as other accounts here: the tests run as root
// and setpriv is installed.
bool canRunAsOtherAccounts();

// Lets every account into folder (755), as a socket's folder must be for
// peers of other accounts; false when that failed.
bool openToAnyone(const QString &folder);

// An anchored copy of a test program (see anchoredProgram) that every
// account may run.
QString anchoredProgramForAnyone(const QString &program);

// The setpriv command line that runs program as account.
QStringList commandAs(const TestAccount &account, const QString &program, const QStringList &arguments);

// runToEnd, with the program running as account.
ProgramResult runToEndAs(const TestAccount &account, const QString &program, const QStringList &arguments);

// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The save dialog for one comma-separated text file. Asking never waits:
// the dialog answers later with exactly one of chosen, cancelled or failed.
// A new ask replaces one still open; the older answer is then dropped.
class SavePanel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // title: the dialog's title; suggestedName: the file name it offers;
    // folder: the local folder it starts in. The dialog belongs to the
    // window that has the focus.
    virtual void ask(const QString &title, const QString &suggestedName, const QString &folder) = 0;

signals:
    void chosen(const QUrl &file);
    void cancelled();
    // The dialog itself could not be shown or broke down: why, for the user.
    void failed(const QString &description);
};

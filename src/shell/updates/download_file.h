// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A file the updater makes for itself in the download folder. The folder is
// opened once, never through a link, and every step after that is taken
// inside the opened folder: the file is new (an existing name or link there
// is never written through), its bytes go to "<name>.part", the finished
// file takes a free name without replacing anything, and removing it removes
// exactly the file that was written.
class DownloadFile final
{
public:
    DownloadFile() = default;
    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;
    ~DownloadFile();

    // A name fit for the folder: the archive's own when it is made of
    // ordinary characters only and does not start with a dot, fallback
    // otherwise.
    static QString cleanName(const QString &name, const QString &fallback);

    // Makes folder when missing (its parent must exist) and a new "<name>.part"
    // in it, numbering name " (2)", " (3)"... before its extension while the
    // name or its ".part" is taken. False, with why in error, when that fails.
    bool create(const QString &folder, const QString &name, QString *error);
    bool isOpen() const { return m_fd >= 0; }
    bool write(QByteArrayView bytes);
    // Gives the written file its name (a further number when that was taken
    // meanwhile) and closes it; the path it has then in path().
    bool keep(QString *error);
    // Removes what was written, when it is still the file this made.
    void discard();

    QString path() const;
    QString partPath() const;

private:
    void close();
    QString nameNumbered(int number) const;

    int m_folderFd = -1;
    int m_fd = -1;
    QString m_folder;
    QString m_stem;
    QString m_suffix;
    QByteArray m_partName;
    int m_number = 1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

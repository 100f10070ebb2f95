// SPDX-License-Identifier: MIT
#include "link/identity_note.h"

#include <cstring>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

namespace {

// Notes are a few dozen bytes and real programs have a dozen or so program
// headers; the caps keep the cost of any file, however crafted, to a few
// small reads. The section table is never read: its size is the file's to
// choose.
constexpr quint16 MaxProgramHeaders = 64;
constexpr quint64 MaxNoteBytes = 64 * 1024;

bool readAt(int fd, void *buffer, quint64 size, quint64 offset)
{
    auto *bytes = static_cast<char *>(buffer);
    quint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += quint64(n);
    }
    return true;
}

constexpr quint64 alignUp(quint64 n, quint64 alignment)
{
    return (n + alignment - 1) & ~(alignment - 1);
}

// The range lies inside a file of fileSize bytes.
bool within(quint64 offset, quint64 size, quint64 fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

// Our note among the notes of one segment, whose entries are padded to
// alignment (4, or 8 for segments such as the GNU property notes).
std::optional<Identity> parseNotes(const QByteArray &segment, quint64 alignment)
{
    qsizetype at = 0;
    while (segment.size() - at >= qsizetype(sizeof(Elf64_Nhdr))) {
        Elf64_Nhdr header;
        std::memcpy(&header, segment.constData() + at, sizeof header);
        at += sizeof header;
        if (header.n_namesz > MaxNoteBytes || header.n_descsz > MaxNoteBytes)
            return std::nullopt;
        const quint64 nameBytes = alignUp(header.n_namesz, alignment);
        const quint64 descBytes = alignUp(header.n_descsz, alignment);
        if (quint64(segment.size() - at) < nameBytes)
            return std::nullopt;
        const QByteArray name = segment.mid(at, header.n_namesz);
        at += qsizetype(nameBytes);
        if (quint64(segment.size() - at) < header.n_descsz)
            return std::nullopt;
        const QByteArray desc = segment.mid(at, header.n_descsz);
        at += qsizetype(qMin<quint64>(descBytes, quint64(segment.size() - at)));
        if (name != QByteArray(IdentityNoteOwner, sizeof IdentityNoteOwner))
            continue;
        // The description is "identifier\0team\0".
        const qsizetype end = desc.indexOf('\0');
        if (end < 0)
            return std::nullopt;
        const qsizetype teamEnd = desc.indexOf('\0', end + 1);
        if (teamEnd < 0)
            return std::nullopt;
        return Identity{QString::fromUtf8(desc.left(end)), QString::fromUtf8(desc.mid(end + 1, teamEnd - end - 1))};
    }
    return std::nullopt;
}

} // namespace

std::optional<Identity> readIdentityNote(int fd)
{
    struct stat file;
    Elf64_Ehdr elf;
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || !readAt(fd, &elf, sizeof elf, 0))
        return std::nullopt;
    const quint64 fileSize = quint64(file.st_size);
    // A cut file is no whole program: every table the header names must lie
    // inside it, which costs arithmetic, not reads.
    if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64
        || elf.e_phentsize != sizeof(Elf64_Phdr) || elf.e_phnum == 0 || elf.e_phnum > MaxProgramHeaders
        || !within(elf.e_phoff, quint64(elf.e_phnum) * sizeof(Elf64_Phdr), fileSize)
        || (elf.e_shnum != 0
            && (elf.e_shentsize != sizeof(Elf64_Shdr)
                || !within(elf.e_shoff, quint64(elf.e_shnum) * sizeof(Elf64_Shdr), fileSize))))
        return std::nullopt;

    Elf64_Phdr headers[MaxProgramHeaders];
    if (!readAt(fd, headers, quint64(elf.e_phnum) * sizeof(Elf64_Phdr), elf.e_phoff))
        return std::nullopt;
    quint64 noteBytesLeft = MaxNoteBytes;
    for (quint16 i = 0; i < elf.e_phnum; ++i) {
        const Elf64_Phdr &header = headers[i];
        if (header.p_type == PT_LOAD && !within(header.p_offset, header.p_filesz, fileSize))
            return std::nullopt;
    }
    for (quint16 i = 0; i < elf.e_phnum; ++i) {
        const Elf64_Phdr &header = headers[i];
        if (header.p_type != PT_NOTE)
            continue;
        if (header.p_filesz > noteBytesLeft || !within(header.p_offset, header.p_filesz, fileSize))
            return std::nullopt;
        noteBytesLeft -= header.p_filesz;
        QByteArray segment(qsizetype(header.p_filesz), Qt::Uninitialized);
        if (!readAt(fd, segment.data(), header.p_filesz, header.p_offset))
            return std::nullopt;
        if (std::optional<Identity> identity = parseNotes(segment, header.p_align == 8 ? 8 : 4))
            return identity;
    }
    return std::nullopt;
}

std::optional<Identity> readIdentityNote(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<Identity> identity = readIdentityNote(fd);
    ::close(fd);
    return identity;
}

std::optional<QString> teamIdentifier()
{
    const std::optional<Identity> identity = readIdentityNote(QStringLiteral("/proc/self/exe"));
    if (!identity || identity->team.isEmpty())
        return std::nullopt;
    return identity->team;
}

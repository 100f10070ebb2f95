// SPDX-License-Identifier: MIT
#include "link/identity_note.h"

#include <cstring>

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

namespace {

// A note section is a few dozen bytes; anything bigger is not ours.
constexpr quint64 MaxNoteSectionBytes = 64 * 1024;
constexpr quint64 MaxSectionNamesBytes = 1024 * 1024;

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

std::optional<QByteArray> readBlock(int fd, quint64 offset, quint64 size, quint64 limit)
{
    if (size > limit)
        return std::nullopt;
    QByteArray block(qsizetype(size), Qt::Uninitialized);
    if (!readAt(fd, block.data(), size, offset))
        return std::nullopt;
    return block;
}

constexpr quint32 align4(quint32 n)
{
    return (n + 3u) & ~3u;
}

std::optional<Identity> parseNotes(const QByteArray &section)
{
    qsizetype at = 0;
    while (section.size() - at >= qsizetype(sizeof(Elf64_Nhdr))) {
        Elf64_Nhdr header;
        std::memcpy(&header, section.constData() + at, sizeof header);
        at += sizeof header;
        const quint64 nameBytes = align4(header.n_namesz);
        const quint64 descBytes = align4(header.n_descsz);
        if (header.n_namesz > MaxNoteSectionBytes || header.n_descsz > MaxNoteSectionBytes
            || quint64(section.size() - at) < nameBytes + descBytes)
            return std::nullopt;
        const QByteArray name = section.mid(at, header.n_namesz);
        const QByteArray desc = section.mid(at + qsizetype(nameBytes), header.n_descsz);
        at += qsizetype(nameBytes + descBytes);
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
    Elf64_Ehdr elf;
    if (!readAt(fd, &elf, sizeof elf, 0))
        return std::nullopt;
    if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64
        || elf.e_shentsize != sizeof(Elf64_Shdr) || elf.e_shstrndx >= elf.e_shnum)
        return std::nullopt;

    const auto section = [&](quint32 index) -> std::optional<Elf64_Shdr> {
        Elf64_Shdr header;
        if (!readAt(fd, &header, sizeof header, elf.e_shoff + quint64(index) * sizeof(Elf64_Shdr)))
            return std::nullopt;
        return header;
    };

    const std::optional<Elf64_Shdr> namesHeader = section(elf.e_shstrndx);
    if (!namesHeader)
        return std::nullopt;
    const std::optional<QByteArray> names = readBlock(fd, namesHeader->sh_offset, namesHeader->sh_size, MaxSectionNamesBytes);
    if (!names)
        return std::nullopt;

    for (quint32 i = 0; i < elf.e_shnum; ++i) {
        const std::optional<Elf64_Shdr> header = section(i);
        if (!header)
            return std::nullopt;
        if (header->sh_name >= quint64(names->size()))
            continue;
        const char *name = names->constData() + header->sh_name;
        const qsizetype room = names->size() - qsizetype(header->sh_name);
        if (qstrnlen(name, uint(room)) == uint(room) || std::strcmp(name, IdentityNoteSection) != 0)
            continue;
        const std::optional<QByteArray> notes = readBlock(fd, header->sh_offset, header->sh_size, MaxNoteSectionBytes);
        if (!notes)
            return std::nullopt;
        return parseNotes(*notes);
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

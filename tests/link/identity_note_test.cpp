// SPDX-License-Identifier: MIT
#include <cstring>

#include <elf.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "link/identity_note.h"

namespace {

// teamIdentifier() equals the KIVIMO_TEST_TEAM build define, and the test peer program, built with
// the note, reads back its own identifier and that team.
TEST(IdentityNote, IsReadBackFromTheProgramsBuiltWithIt)
{
    EXPECT_EQ(teamIdentifier(), QStringLiteral(KIVIMO_TEST_TEAM));
    EXPECT_EQ(readIdentityNote(QStringLiteral(KIVIMO_TEST_PEER)),
              (Identity{QStringLiteral("io.kivimo.TestPeer"), QStringLiteral(KIVIMO_TEST_TEAM)}));
}

// The real app is cut to 0, 10, 64 and 1000 bytes, to half its size and to one byte short, and
// each cut is written over the same path. None of them may yield an identity, and neither may a
// missing file.
TEST(IdentityNote, NothingFromFilesThatAreNotWholeElfPrograms)
{
    QFile program(QStringLiteral(KIVIMO_TEST_APP));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut"));
    for (const qsizetype length :
         {qsizetype(0), qsizetype(10), qsizetype(64), qsizetype(1000), bytes.size() / 2, bytes.size() - 1}) {
        QFile cut(path);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(length));
        cut.close();
        EXPECT_FALSE(readIdentityNote(path)) << length;
    }
    EXPECT_FALSE(readIdentityNote(dir.filePath(QStringLiteral("missing"))));
}

// A note entry as the linker lays it out: header, then name and
// description each padded to four bytes.
QByteArray noteEntry(const QByteArray &owner, const QByteArray &description, quint32 claimedNameBytes = 0)
{
    Elf64_Nhdr header{};
    // A nonzero claimedNameBytes makes the header state a name size other than the real one.
    header.n_namesz = claimedNameBytes ? claimedNameBytes : quint32(owner.size());
    header.n_descsz = quint32(description.size());
    header.n_type = 1;
    QByteArray entry(reinterpret_cast<const char *>(&header), sizeof header);
    // Pads to a multiple of four with (4 - n % 4) % 4 zero bytes: the 7-byte owner gains 1 and the
    // 22-byte description gains 2; the outer % 4 adds 0 to a length that is already a multiple.
    const auto padded = [](QByteArray bytes) { return bytes.append(QByteArray((4 - bytes.size() % 4) % 4, '\0')); };
    return entry + padded(owner) + padded(description);
}

// Lengths are given explicitly because the embedded NULs would end a C-string copy. The owner ends
// in a NUL, and the description is the identifier and the team, each ending in a NUL.
const QByteArray KivimoOwner("Kivimo\0", 7);
const QByteArray KivimoDescription("io.kivimo.Kivimo\0TEAM\0", 22);

// The defaults write a file the reader accepts; each case below changes one field.
struct CraftedElf
{
    quint16 programHeaders = 1; // the first is the note segment, any others are empty
    quint32 noteType = PT_NOTE;
    QByteArray notes = noteEntry(KivimoOwner, KivimoDescription);
    quint64 claimedNoteBytes = 0; // 0: the size of notes
    // 65535 section headers, all zero.
    quint16 sections = 65535;
};

// A minimal ELF file with a huge, zero-filled section table, the costly
// shape for a reader that walks sections.
QString writeCrafted(const QTemporaryDir &dir, const CraftedElf &crafted)
{
    // Layout: the ELF header, the program headers, the notes, then the section table at the next
    // 4096-byte boundary. With one program header the notes start at 64 + 56 = 120, and the
    // default 44-byte entry ends at 164, which rounds up to 4096.
    const quint64 notesAt = sizeof(Elf64_Ehdr) + quint64(crafted.programHeaders) * sizeof(Elf64_Phdr);
    const quint64 sectionsAt = (notesAt + quint64(crafted.notes.size()) + 4095) & ~quint64(4095);
    Elf64_Ehdr elf{};
    std::memcpy(elf.e_ident, ELFMAG, SELFMAG);
    elf.e_ident[EI_CLASS] = ELFCLASS64;
    elf.e_ident[EI_DATA] = ELFDATA2LSB;
    elf.e_ident[EI_VERSION] = EV_CURRENT;
    elf.e_type = ET_DYN;
    elf.e_machine = EM_X86_64;
    elf.e_version = EV_CURRENT;
    elf.e_phoff = sizeof(Elf64_Ehdr);
    elf.e_ehsize = sizeof(Elf64_Ehdr);
    elf.e_phentsize = sizeof(Elf64_Phdr);
    elf.e_phnum = crafted.programHeaders;
    elf.e_shoff = sectionsAt;
    elf.e_shentsize = sizeof(Elf64_Shdr);
    elf.e_shnum = crafted.sections;
    // The section-name index points at the last section, or is 0 when there are none.
    elf.e_shstrndx = quint16(crafted.sections ? crafted.sections - 1 : 0);
    QByteArray bytes(reinterpret_cast<const char *>(&elf), sizeof elf);
    // Only the first program header is filled in; the rest stay zeroed.
    for (quint16 i = 0; i < crafted.programHeaders; ++i) {
        Elf64_Phdr header{};
        if (i == 0) {
            header.p_type = crafted.noteType;
            header.p_offset = notesAt;
            header.p_filesz = crafted.claimedNoteBytes ? crafted.claimedNoteBytes : quint64(crafted.notes.size());
            header.p_memsz = header.p_filesz;
            header.p_align = 4;
        }
        bytes.append(reinterpret_cast<const char *>(&header), sizeof header);
    }
    bytes.append(crafted.notes);
    // Zero-fills from the end of the notes up to the section table.
    bytes.append(QByteArray(qsizetype(sectionsAt) - bytes.size(), '\0'));
    bytes.append(QByteArray(qsizetype(crafted.sections) * qsizetype(sizeof(Elf64_Shdr)), '\0'));
    const QString path = dir.filePath(QStringLiteral("crafted"));
    QFile file(path);
    // An empty path reports a write failure; callers assert that it is not empty.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The default file is read through its note segment. In the second file a GNU note comes before
// the Kivimo one and there are 12 program headers, so the reader must step past both.
TEST(IdentityNote, IsFoundThroughTheProgramHeadersWhateverTheSectionTableHolds)
{
    QTemporaryDir dir;
    const QString path = writeCrafted(dir, CraftedElf{});
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(readIdentityNote(path), (Identity{QStringLiteral("io.kivimo.Kivimo"), QStringLiteral("TEAM")}));

    CraftedElf otherNotesFirst;
    otherNotesFirst.notes = noteEntry(QByteArray("GNU\0", 4), QByteArray(16, 'x')) + otherNotesFirst.notes;
    otherNotesFirst.programHeaders = 12;
    EXPECT_EQ(readIdentityNote(writeCrafted(dir, otherNotesFirst)),
              (Identity{QStringLiteral("io.kivimo.Kivimo"), QStringLiteral("TEAM")}));
}

TEST(IdentityNote, CraftedFilesYieldNothing)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        CraftedElf crafted;
    };
    CraftedElf noNoteSegment;
    noNoteSegment.noteType = PT_LOAD;
    CraftedElf tooManyProgramHeaders;
    tooManyProgramHeaders.programHeaders = 65535;
    CraftedElf hugeNoteSegment;
    // Claims 2^40 bytes of notes, far beyond the file.
    hugeNoteSegment.claimedNoteBytes = 1ull << 40;
    CraftedElf noteSegmentPastTheEnd;
    // 8 MiB runs past the end of a file of about 4 MiB (4096 + 65535 * 64 bytes).
    noteSegmentPastTheEnd.claimedNoteBytes = 8u << 20;
    CraftedElf hugeNoteName;
    // The name size in the note header is far larger than the whole segment.
    hugeNoteName.notes = noteEntry(KivimoOwner, KivimoDescription, 0xfffffff0u);
    CraftedElf otherOwner;
    // The owner differs by one byte.
    otherOwner.notes = noteEntry(QByteArray("Kivimp\0", 7), KivimoDescription);
    CraftedElf unterminated;
    // The one-argument constructor stops at the first NUL, so the description is only the 16-byte
    // identifier, with no terminator and no padding.
    unterminated.notes = noteEntry(KivimoOwner, QByteArray("io.kivimo.Kivimo\0TEAM"));
    const Case cases[] = {
        {"no note segment", noNoteSegment},
        {"65,535 program headers", tooManyProgramHeaders},
        {"a terabyte note segment", hugeNoteSegment},
        {"a note segment past the end", noteSegmentPastTheEnd},
        {"a note name bigger than its segment", hugeNoteName},
        {"another owner", otherOwner},
        {"an unterminated team", unterminated},
    };
    for (const Case &c : cases) {
        const QString path = writeCrafted(dir, c.crafted);
        ASSERT_FALSE(path.isEmpty()) << c.what;
        EXPECT_FALSE(readIdentityNote(path)) << c.what;
    }

    // A section table the header places beyond the end of the file.
    const QString path = writeCrafted(dir, CraftedElf{});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 1));
    file.close();
    EXPECT_FALSE(readIdentityNote(path));
}

} // namespace

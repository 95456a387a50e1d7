/*
 * Tests reading a four-number version from an ELF note in four settings: the running test
 * executable, a copy passed through strip, a copy with the note section removed by objcopy, and
 * small files built byte by byte. ElfWriter lays out an image from an ElfLayout: a zeroed header,
 * then one notes section, then a two-entry section table, with header fields patched last once the
 * offsets are known. ExeVersionTest writes each image to its own numbered file in a temporary
 * folder. The cases cover both classes and both byte orders, foreign or malformed notes, every
 * truncation, non-ELF and damaged inputs, and crafted files whose reading cost must stay bounded.
 */
#include "platform/exeversion.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <elf.h>
#include <gtest/gtest.h>
#include <cstring>

namespace {

using ov::ExeVersion;

// Builds a small ELF file: header, one section of notes, section header table (null + notes).
struct ElfLayout {
  bool is64 = true;
  bool bigEndian = false;
  // The explicit length keeps the terminating zero in the note name; the "owner without
  // terminator" case drops it and expects no version.
  QByteArray owner = QByteArray("Ovanta", 7);
  quint32 type = ov::kExeVersionNoteType;
  // Read as the four version numbers in order; the "three words" and "five words" cases show that
  // any other count is refused.
  QList<quint32> desc = {1, 2, 3, 4};
  // When set, a foreign GNU note comes before ours in the same section, so the reader has to step
  // over it to find ours.
  bool gnuNoteFirst = false;
  // Changed in one case to check that a section not of note type is not searched.
  quint32 sectionType = SHT_NOTE;
};

class ElfWriter {
 public:
  explicit ElfWriter(const ElfLayout& layout) : layout_(layout) {}

  // Order matters: zeros reserve the header so the note offset is known, the table follows the
  // notes, and the header is patched last. For a 64-bit default: 64-byte header, a 36-byte note at
  // 64..99 (12 header bytes, 7 name bytes plus 1 pad, 16 descriptor bytes), a table at 100, and
  // entry 1 at 164.
  QByteArray Build() {
    const int headerSize = layout_.is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    out_ = QByteArray(headerSize, '\0');
    const quint64 notesOffset = out_.size();
    if (layout_.gnuNoteFirst) AppendNote(QByteArray("GNU", 4), NT_GNU_BUILD_ID, {0xdeadbeef, 0x01020304});
    AppendNote(layout_.owner, layout_.type, layout_.desc);
    const quint64 notesSize = out_.size() - notesOffset;
    const quint64 tableOffset = out_.size();
    const int entrySize = layout_.is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    // Entry 0 stays all zeros as the ELF null section; only entry 1 is filled in.
    out_.append(QByteArray(2 * entrySize, '\0'));
    WriteSectionHeader(tableOffset + entrySize, notesOffset, notesSize);
    WriteElfHeader(tableOffset, entrySize);
    return out_;
  }

 private:
  // Writes the low 2, 4 or 8 bytes of value at a fixed offset in the layout's byte order; any
  // other size writes nothing.
  void Put(qsizetype at, quint64 value, int size) {
    uchar* p = reinterpret_cast<uchar*>(out_.data() + at);
    if (size == 2) layout_.bigEndian ? qToBigEndian<quint16>(value, p) : qToLittleEndian<quint16>(value, p);
    if (size == 4) layout_.bigEndian ? qToBigEndian<quint32>(value, p) : qToLittleEndian<quint32>(value, p);
    if (size == 8) layout_.bigEndian ? qToBigEndian<quint64>(value, p) : qToLittleEndian<quint64>(value, p);
  }
  void Append32(quint32 value) {
    out_.append(QByteArray(4, '\0'));
    Put(out_.size() - 4, value, 4);
  }
  // Pads the note name to a 4-byte boundary; the default 7-byte name gets one zero byte.
  void Pad() {
    while (out_.size() % 4) out_.append('\0');
  }
  // Note layout: name size, descriptor size in bytes, type, then the padded name and the
  // descriptor words, all in the layout's byte order.
  void AppendNote(const QByteArray& name, quint32 type, const QList<quint32>& desc) {
    Append32(name.size());
    Append32(desc.size() * 4);
    Append32(type);
    out_.append(name);
    Pad();
    for (quint32 word : desc) Append32(word);
  }
  void WriteSectionHeader(quint64 at, quint64 offset, quint64 size) {
    // sh_type sits at the same offset in both classes, so the 64-bit offset serves for 32-bit
    // files too.
    Put(at + offsetof(Elf64_Shdr, sh_type), layout_.sectionType, 4);
    if (layout_.is64) {
      Put(at + offsetof(Elf64_Shdr, sh_offset), offset, 8);
      Put(at + offsetof(Elf64_Shdr, sh_size), size, 8);
    } else {
      Put(at + offsetof(Elf32_Shdr, sh_offset), offset, 4);
      Put(at + offsetof(Elf32_Shdr, sh_size), size, 4);
    }
  }
  void WriteElfHeader(quint64 tableOffset, int entrySize) {
    // Only the identification bytes and the section table's offset, entry size and count are set;
    // every other header field stays zero.
    out_.replace(0, SELFMAG, ELFMAG);
    out_[EI_CLASS] = char(layout_.is64 ? ELFCLASS64 : ELFCLASS32);
    out_[EI_DATA] = char(layout_.bigEndian ? ELFDATA2MSB : ELFDATA2LSB);
    out_[EI_VERSION] = EV_CURRENT;
    if (layout_.is64) {
      Put(offsetof(Elf64_Ehdr, e_shoff), tableOffset, 8);
      Put(offsetof(Elf64_Ehdr, e_shentsize), entrySize, 2);
      // Two entries: the null section and the notes.
      Put(offsetof(Elf64_Ehdr, e_shnum), 2, 2);
    } else {
      Put(offsetof(Elf32_Ehdr, e_shoff), tableOffset, 4);
      Put(offsetof(Elf32_Ehdr, e_shentsize), entrySize, 2);
      Put(offsetof(Elf32_Ehdr, e_shnum), 2, 2);
    }
  }

  ElfLayout layout_;
  QByteArray out_;
};

class ExeVersionTest : public ::testing::Test {
 protected:
  // The counter gives each call a new file name, so images written in earlier loop steps are not
  // overwritten.
  QString Write(const QByteArray& bytes) {
    const QString name = dir_.filePath(QString::number(++count_));
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return name;
  }

  QTemporaryDir dir_;
  int count_ = 0;
};

TEST_F(ExeVersionTest, ReadsTheVersionThatTheBuildStampedIntoThisExecutable) {
  EXPECT_EQ(ov::ReadExeVersion(QCoreApplication::applicationFilePath()), (ExeVersion{3, 14, 15, 9265}));
}

// The test is skipped rather than failed where strip is absent. The stripped copy is written into
// the temporary folder.
TEST_F(ExeVersionTest, TheVersionSurvivesStrip) {
  const QString strip = QStandardPaths::findExecutable("strip");
  if (strip.isEmpty()) GTEST_SKIP() << "strip is not installed";
  const QString copy = dir_.filePath("stripped");
  ASSERT_EQ(QProcess::execute(strip, {"-o", copy, QCoreApplication::applicationFilePath()}), 0);
  EXPECT_EQ(ov::ReadExeVersion(copy), (ExeVersion{3, 14, 15, 9265}));
}

// A copy without the named note section must leave the reader with nothing.
TEST_F(ExeVersionTest, ThisExecutableWithoutItsNoteGivesNothing) {
  const QString objcopy = QStandardPaths::findExecutable("objcopy");
  if (objcopy.isEmpty()) GTEST_SKIP() << "objcopy is not installed";
  const QString copy = dir_.filePath("unstamped");
  ASSERT_EQ(QProcess::execute(objcopy, {"--remove-section", ov::kExeVersionNoteSection,
                                        QCoreApplication::applicationFilePath(), copy}),
            0);
  EXPECT_EQ(ov::ReadExeVersion(copy), std::nullopt);
}

// The last word is the largest 32-bit value, so it checks that no number is cut or sign-extended
// in either class or byte order. The leading foreign note makes the reader skip one note first.
TEST_F(ExeVersionTest, ReadsEveryClassAndByteOrder) {
  for (bool is64 : {false, true}) {
    for (bool bigEndian : {false, true}) {
      ElfLayout layout;
      layout.is64 = is64;
      layout.bigEndian = bigEndian;
      layout.desc = {1, 70000, 0, 4294967295u};
      layout.gnuNoteFirst = true;
      EXPECT_EQ(ov::ReadExeVersion(Write(ElfWriter(layout).Build())), (ExeVersion{1, 70000, 0, 4294967295u}))
          << "64-bit " << is64 << ", big-endian " << bigEndian;
    }
  }
}

// Each case changes a single field of the default layout, and that one change alone must make the
// reader refuse the file.
TEST_F(ExeVersionTest, NoteThatIsNotOursGivesNothing) {
  struct Case {
    const char* what;
    void (*change)(ElfLayout&);
  };
  const Case cases[] = {
      {"other owner", [](ElfLayout& s) { s.owner = QByteArray("GNU", 4); }},
      {"owner without terminator", [](ElfLayout& s) { s.owner = "Ovanta"; }},
      {"other type", [](ElfLayout& s) { s.type = 2; }},
      {"three words",
       [](ElfLayout& s) {
         s.desc = {1, 2, 3};
       }},
      {"five words",
       [](ElfLayout& s) {
         s.desc = {1, 2, 3, 4, 5};
       }},
      {"section not of note type", [](ElfLayout& s) { s.sectionType = SHT_PROGBITS; }},
  };
  for (const Case& c : cases) {
    ElfLayout layout;
    c.change(layout);
    EXPECT_EQ(ov::ReadExeVersion(Write(ElfWriter(layout).Build())), std::nullopt) << c.what;
  }
}

// Tries every prefix length from zero to one byte short of the whole image; a read that runs past
// the end of a cut file must give no version.
TEST_F(ExeVersionTest, EveryTruncationOfAStampedFileGivesNothing) {
  const QByteArray full = ElfWriter(ElfLayout()).Build();
  ASSERT_EQ(ov::ReadExeVersion(Write(full)), (ExeVersion{1, 2, 3, 4}));
  for (qsizetype size = 0; size < full.size(); ++size)
    EXPECT_EQ(ov::ReadExeVersion(Write(full.left(size))), std::nullopt) << "cut at " << size;
}

TEST_F(ExeVersionTest, FilesThatAreNotElfOrDamagedGiveNothing) {
  QByteArray farTable = ElfWriter(ElfLayout()).Build();
  // Puts the section table offset far beyond the end of the file.
  qToLittleEndian<quint64>(0x7fffffffffffff00ull, farTable.data() + offsetof(Elf64_Ehdr, e_shoff));
  QByteArray hugeNote = ElfWriter(ElfLayout()).Build();
  // The first note's name size comes right after the 64-byte header; here it is set near the
  // 32-bit limit, so the note claims far more bytes than the section holds.
  qToLittleEndian<quint32>(0xfffffff0u, hugeNote.data() + sizeof(Elf64_Ehdr));
  QByteArray unknownClass = ElfWriter(ElfLayout()).Build();
  unknownClass[EI_CLASS] = 7;
  // A shell script and a file with a different magic, followed by the three damaged images.
  const QByteArray inputs[] = {"#!/bin/sh\necho hello\n", QByteArray("MZ\x90\0", 4) + QByteArray(200, 'x'), farTable,
                               hugeNote, unknownClass};
  for (const QByteArray& bytes : inputs) EXPECT_EQ(ov::ReadExeVersion(Write(bytes)), std::nullopt);
  // A missing path and a folder must also give no version.
  EXPECT_EQ(ov::ReadExeVersion(dir_.filePath("missing")), std::nullopt);
  EXPECT_EQ(ov::ReadExeVersion(dir_.path()), std::nullopt);
}

// A 64-bit ELF whose section table lists `repeats` entries for one 1 MB section of foreign
// notes, then `distinct` entries for 1 MB sections of their own, and last our version note.
QByteArray CraftedElf(int repeats, int distinct) {
  // Each foreign section is exactly one megabyte: 12 header bytes and the 4-byte name, then a
  // descriptor of kSectionSize - 16 bytes.
  constexpr int kSectionSize = 1 << 20;
  QByteArray foreign(kSectionSize, '\0');
  const quint32 header[] = {4, kSectionSize - 16, NT_GNU_BUILD_ID};
  std::memcpy(foreign.data(), header, sizeof header);
  std::memcpy(foreign.data() + sizeof header, "GNU", 4);
  QByteArray out(sizeof(Elf64_Ehdr), '\0');
  // Every repeated table entry points at this same first block of the file.
  const QPair<quint64, quint64> shared(out.size(), kSectionSize);
  out += foreign;
  QList<QPair<quint64, quint64>> sections(repeats, shared);
  for (int i = 0; i < distinct; ++i) {
    sections.append({quint64(out.size()), quint64(kSectionSize)});
    out += foreign;
  }
  // Our note is copied from its in-memory struct, so its byte layout comes from
  // MakeExeVersionNote.
  const ov::ExeVersionNote note = ov::MakeExeVersionNote(1, 2, 3, 4);
  sections.append({quint64(out.size()), quint64(sizeof note)});
  out.append(reinterpret_cast<const char*>(&note), sizeof note);
  const quint64 tableOffset = out.size();
  out += QByteArray(sizeof(Elf64_Shdr), '\0');
  for (const auto& [offset, size] : sections) {
    Elf64_Shdr entry{};
    entry.sh_type = SHT_NOTE;
    entry.sh_offset = offset;
    entry.sh_size = size;
    out.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  }
  Elf64_Ehdr elf{};
  std::memcpy(elf.e_ident, ELFMAG, SELFMAG);
  elf.e_ident[EI_CLASS] = ELFCLASS64;
  elf.e_ident[EI_DATA] = ELFDATA2LSB;
  elf.e_ident[EI_VERSION] = EV_CURRENT;
  elf.e_shoff = tableOffset;
  elf.e_shentsize = sizeof(Elf64_Shdr);
  // The count is the null entry plus one per listed section. For example, 65000 repeats plus the
  // note give 65002, which still fits in 16 bits.
  elf.e_shnum = quint16(sections.size() + 1);
  out.replace(0, sizeof elf, QByteArray(reinterpret_cast<const char*>(&elf), sizeof elf));
  return out;
}

// A crafted file costs a bounded amount of reading: a section listed again is read once, and
// reading stops after a few megabytes.
TEST_F(ExeVersionTest, ReadingACraftedFileIsBounded) {
  // Two distinct megabytes before the note stay within the bound. 65000 listings of one section
  // are read once. Ten distinct megabytes exceed the bound, so the note after them is never
  // reached.
  EXPECT_EQ(ov::ReadExeVersion(Write(CraftedElf(0, 2))), (ExeVersion{1, 2, 3, 4}));
  EXPECT_EQ(ov::ReadExeVersion(Write(CraftedElf(65000, 0))), (ExeVersion{1, 2, 3, 4}));
  EXPECT_EQ(ov::ReadExeVersion(Write(CraftedElf(0, 10))), std::nullopt);
}

}  // namespace

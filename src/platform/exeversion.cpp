/*
 * Reads the four-word version stamp from an ELF file's note sections. ReadExeVersion opens the
 * file and drives one ElfReader. ReadHeader must run first because it records the class (32 or
 * 64-bit) and byte order that every later Field call depends on. FindVersion then reads the
 * section header table in one piece and, for each SHT_NOTE entry, reads that section and walks its
 * notes for the owner and type declared in the header; the first match wins. A shared byte budget
 * and a set of ranges already read bound the work, and any malformed input yields nothing rather
 * than an error.
 */
#include "platform/exeversion.h"

#include <QFile>
#include <QtEndian>

#include <elf.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <utility>

namespace ov {

namespace {

// Note sections larger than this are not ours and are not read.
constexpr qint64 kMaxNoteSectionSize = 1 << 20;
// Bytes read from one file at most (section table and note sections together).
constexpr quint64 kMaxBytesRead = 8 << 20;

// Reads fixed-size unsigned fields of an ELF file in its class and byte order.
class ElfReader {
 public:
  explicit ElfReader(QFile& file) : file_(file) {}

  bool ReadHeader() {
    // Asks for a 64-bit header's worth of bytes; a 32-bit header is a prefix of that read, and a
    // shorter file returns fewer bytes, which the size checks below turn away.
    header_ = file_.read(sizeof(Elf64_Ehdr));
    // EI_NIDENT bytes must be present before EI_CLASS and EI_DATA are indexed.
    if (header_.size() < EI_NIDENT || std::memcmp(header_.constData(), ELFMAG, SELFMAG) != 0) return false;
    is64_ = header_[EI_CLASS] == ELFCLASS64;
    bigEndian_ = header_[EI_DATA] == ELFDATA2MSB;
    const bool knownClass = is64_ || header_[EI_CLASS] == ELFCLASS32;
    const bool knownOrder = bigEndian_ || header_[EI_DATA] == ELFDATA2LSB;
    // The full header size can only be checked once the class is known: 52 bytes for ELFCLASS32,
    // 64 for ELFCLASS64.
    return knownClass && knownOrder && header_.size() >= HeaderSize();
  }

  std::optional<ExeVersion> FindVersion() {
    const quint64 tableOffset =
        Field(header_, Pick(offsetof(Elf32_Ehdr, e_shoff), offsetof(Elf64_Ehdr, e_shoff)), Pick(4, 8));
    const quint64 entrySize =
        Field(header_, Pick(offsetof(Elf32_Ehdr, e_shentsize), offsetof(Elf64_Ehdr, e_shentsize)), 2);
    const quint64 count = Field(header_, Pick(offsetof(Elf32_Ehdr, e_shnum), offsetof(Elf64_Ehdr, e_shnum)), 2);
    // A zero offset or count means there is no section table; entries smaller than the class's
    // Shdr would let Field read past an entry, while larger ones are accepted and their extra
    // bytes skipped.
    if (tableOffset == 0 || count == 0 || entrySize < quint64(Pick(sizeof(Elf32_Shdr), sizeof(Elf64_Shdr)))) return {};
    // e_shentsize and e_shnum are 16-bit fields, so their product fits in quint64.
    const QByteArray table = ReadAt(tableOffset, entrySize * count);
    // A refused read (past the end of the file or over budget) comes back short and ends the
    // search.
    if (quint64(table.size()) != entrySize * count) return {};
    // Once a note read was refused for budget, every later read would be refused too, so the loop
    // stops.
    for (quint64 i = 0; i < count && !exhausted_; ++i) {
      // Entries are cut at entrySize strides: with entrySize 64, entry 3 starts at byte 192.
      const QByteArray entry = table.mid(qsizetype(i * entrySize), qsizetype(entrySize));
      if (auto version = VersionInSection(entry)) return version;
    }
    return {};
  }

 private:
  qsizetype HeaderSize() const { return Pick(sizeof(Elf32_Ehdr), sizeof(Elf64_Ehdr)); }
  qsizetype Pick(std::size_t size32, std::size_t size64) const { return qsizetype(is64_ ? size64 : size32); }

  // Nothing once the file's read budget would be exceeded; the search ends there.
  QByteArray ReadAt(quint64 offset, quint64 size) {
    // Written as a subtraction so that offset + size cannot wrap: a 1000-byte file with offset 900
    // and size 200 gives 200 > 100 and is refused.
    if (offset > quint64(file_.size()) || size > quint64(file_.size()) - offset) return {};
    // bytesRead_ never exceeds kMaxBytesRead, so this subtraction does not wrap either; the
    // requested size is charged before reading.
    exhausted_ = size > kMaxBytesRead - bytesRead_;
    if (exhausted_) return {};
    if (!file_.seek(qint64(offset))) return {};
    bytesRead_ += size;
    return file_.read(qint64(size));
  }

  // An unsigned field of `size` bytes at `offset` of `bytes`; the caller keeps it in range.
  quint64 Field(const QByteArray& bytes, qsizetype offset, qsizetype size) const {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + offset);
    switch (size) {
      case 2: return bigEndian_ ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
      case 4: return bigEndian_ ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
      default: return bigEndian_ ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
    }
  }

  std::optional<ExeVersion> VersionInSection(const QByteArray& entry) {
    // sh_type sits at byte 4 in both Elf32_Shdr and Elf64_Shdr, so the 64-bit offset serves both
    // classes.
    if (Field(entry, offsetof(Elf64_Shdr, sh_type), 4) != SHT_NOTE) return {};
    const quint64 offset =
        Field(entry, Pick(offsetof(Elf32_Shdr, sh_offset), offsetof(Elf64_Shdr, sh_offset)), Pick(4, 8));
    const quint64 size = Field(entry, Pick(offsetof(Elf32_Shdr, sh_size), offsetof(Elf64_Shdr, sh_size)), Pick(4, 8));
    // The size is checked before any read, so an oversized section costs no budget.
    if (size > quint64(kMaxNoteSectionSize)) return {};
    // A table listing the same range many times reads it only once; repeats yield nothing.
    if (!seen_.insert({offset, size}).second) return {};
    const QByteArray notes = ReadAt(offset, size);
    if (quint64(notes.size()) != size) return {};
    return VersionInNotes(notes);
  }

  // Walks the notes of one section: a 12-byte header, then name and descriptor, each
  // padded to 4 bytes.
  std::optional<ExeVersion> VersionInNotes(const QByteArray& notes) const {
    // Rounds up to a multiple of 4: 7 becomes 8, and 8 stays 8.
    const auto padded = [](quint64 n) { return (n + 3) & ~quint64(3); };
    quint64 pos = 0;
    // pos only ever advances to an end that is at most notes.size(), so this unsigned difference
    // does not wrap.
    while (quint64(notes.size()) - pos >= 12) {
      const quint64 nameSize = Field(notes, qsizetype(pos), 4);
      const quint64 descSize = Field(notes, qsizetype(pos + 4), 4);
      const quint64 type = Field(notes, qsizetype(pos + 8), 4);
      const quint64 namePos = pos + 12;
      const quint64 descPos = namePos + padded(nameSize);
      // With nameSize 7 and descSize 16, descPos is pos + 20 and end is pos + 36, the size of
      // ExeVersionNote.
      const quint64 end = descPos + padded(descSize);
      // A note that runs past its section ends the scan of that section with nothing.
      if (end > quint64(notes.size())) return {};
      if (IsVersionNote(notes, namePos, nameSize, descSize, type)) {
        ExeVersion version;
        for (std::size_t i = 0; i < version.size(); ++i)
          version[i] = std::uint32_t(Field(notes, qsizetype(descPos + 4 * i), 4));
        return version;
      }
      pos = end;
    }
    return {};
  }

  static bool IsVersionNote(const QByteArray& notes, quint64 namePos, quint64 nameSize, quint64 descSize,
                            quint64 type) {
    // sizeof the owner array counts its terminating NUL, so the note's name size must include it;
    // the descriptor must be exactly four 32-bit words.
    return type == kExeVersionNoteType && descSize == sizeof(ExeVersion) && nameSize == sizeof(kExeVersionNoteOwner) &&
           std::memcmp(notes.constData() + namePos, kExeVersionNoteOwner, sizeof(kExeVersionNoteOwner)) == 0;
  }

  QFile& file_;
  // The raw header bytes from ReadHeader; FindVersion takes the section table's position and shape
  // from them.
  QByteArray header_;
  // Sections already read (offset, size) are not read again.
  std::set<std::pair<quint64, quint64>> seen_;
  // Bytes requested so far from this file, counted against kMaxBytesRead.
  quint64 bytesRead_ = 0;
  // Set by the first read refused for budget; it ends the section loop.
  bool exhausted_ = false;
  bool is64_ = false;
  bool bigEndian_ = false;
};

}  // namespace

std::optional<ExeVersion> ReadExeVersion(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  ElfReader reader(file);
  // A file that fails the header checks is not searched at all.
  if (!reader.ReadHeader()) return {};
  return reader.FindVersion();
}

}  // namespace ov

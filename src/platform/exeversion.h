// Version stamp of an executable: a four-part version kept in an ELF note section.
//
// Writer: one translation unit of the executable holds OV_EXE_VERSION_NOTE(a, b, c, d)
// (cmake/exeversion.cmake generates it). The note lives in an allocated SHT_NOTE section,
// so `strip` keeps it. Reader: ReadExeVersion of any file.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ov {

// Layout of the note: the usual ELF note header, owner name "Ovanta", type 1 and a
// descriptor of four 32-bit words in the file's byte order (major, minor, release, build).
inline constexpr char kExeVersionNoteSection[] = ".note.ovanta.version";
inline constexpr char kExeVersionNoteOwner[] = "Ovanta";
inline constexpr std::uint32_t kExeVersionNoteType = 1;

using ExeVersion = std::array<std::uint32_t, 4>;

struct ExeVersionNote {
  std::uint32_t nameSize;
  std::uint32_t descSize;
  std::uint32_t type;
  char owner[8];
  ExeVersion version;
};
static_assert(sizeof(ExeVersionNote) == 36, "an ELF note has no padding beyond 4-byte alignment");

constexpr ExeVersionNote MakeExeVersionNote(std::uint32_t major, std::uint32_t minor, std::uint32_t release,
                                            std::uint32_t build) {
  static_assert(sizeof(kExeVersionNoteOwner) <= sizeof(ExeVersionNote::owner));
  ExeVersionNote note{
      sizeof(kExeVersionNoteOwner), sizeof(ExeVersion), kExeVersionNoteType, {}, {major, minor, release, build}};
  for (std::size_t i = 0; i < sizeof(kExeVersionNoteOwner); ++i) note.owner[i] = kExeVersionNoteOwner[i];
  return note;
}

// The version note of an ELF file; nothing when the file is missing, unreadable, not ELF,
// truncated or carries no such note.
std::optional<ExeVersion> ReadExeVersion(const QString& fileName);

}  // namespace ov

// Places the version note into the executable that compiles it (once per executable).
// GCC gives sections named ".note*" the type SHT_NOTE.
#define OV_EXE_VERSION_NOTE(major, minor, release, build)                          \
  [[gnu::used, gnu::section(".note.ovanta.version"),                               \
    gnu::aligned(4)]] extern constinit const ov::ExeVersionNote ovExeVersionNote = \
      ov::MakeExeVersionNote(major, minor, release, build)

// Database and transaction parameter blocks built from Params lines.
#include <gtest/gtest.h>

#include "fbtesthelpers.h"
#include "firebird/ib.h"
#include "platform/exceptions.h"

namespace ov {
namespace {

using test::Bytes;

// Each case pairs Params lines with the database block expected from them. Names are accepted with
// or without the isc_dpb_ prefix, and in any case, and an empty list still gives the single
// leading byte.
TEST(ParamBlocks, DatabaseBlocks) {
  const struct {
    QStringList lines;
    QByteArray block;
  } cases[] = {
      {{"lc_ctype=WIN1252", "user_name=SYSDBA"}, Bytes({1, 0x30, 7}) + "WIN1252" + Bytes({0x1C, 6}) + "SYSDBA"},
      {{"sql_dialect=3"}, Bytes({1, 0x3F, 1, 3})},
      {{"isc_dpb_num_buffers=300"}, Bytes({1, 5, 1, 0x2C})},
      {{"ISC_DPB_Force_Write=1"}, Bytes({1, 24, 1, 1})},
      {{"sweep_interval=20000"}, Bytes({1, 0x16, 4, 0x20, 0x4E, 0, 0})},
      {{"sweep=whatever"}, Bytes({1, 10, 1, 2})},
      {{"activate_shadow", "begin_log=x"}, Bytes({1, 25, 1, 0})},
      {{"password=", " =x", "sql_role_name=R"}, Bytes({1, 29, 0, 60, 1}) + "R"},
      {{"user_name=Peña"},
       Bytes({1, 28, 5}) + "Pe\xC3\xB1"
                           "a"},
      {{}, Bytes({1})},
  };
  // The blocks are compared as spaced hex, so a failure shows which byte differs, and the lines,
  // joined by "|", show which case failed.
  for (const auto& c : cases)
    EXPECT_EQ(GenerateDPB(c.lines).toHex(' '), c.block.toHex(' ')) << qPrintable(c.lines.join('|'));
}

// Blank lines add nothing, which is why the first two cases give the same block. Unlike the
// database block, an empty list gives an empty block with no leading byte.
TEST(ParamBlocks, TransactionBlocks) {
  const struct {
    QStringList lines;
    QByteArray block;
  } cases[] = {
      {{"write", "read_committed", "rec_version", "nowait"}, Bytes({3, 9, 0x0F, 0x11, 7})},
      {{"write", "  ", "read_committed", "rec_version", "nowait"}, Bytes({3, 9, 0x0F, 0x11, 7})},
      {{"isc_tpb_read", "CONCURRENCY", "wait"}, Bytes({3, 8, 2, 6})},
      {{"lock_read=CUSTOMERS"}, Bytes({3, 0x0A, 9}) + "CUSTOMERS"},
      {{"lock_write"}, Bytes({3, 0x0B, 0})},
      {{}, QByteArray()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GenerateTPB(c.lines).toHex(' '), c.block.toHex(' ')) << qPrintable(c.lines.join('|'));
}

// The client error code and message raised for the lines.
std::pair<int, QString> Refusal(QByteArray (*generate)(const QStringList&), const QStringList& lines) {
  try {
    generate(lines);
  } catch (const EIBClientError& e) {
    return {e.SQLCode(), e.Message()};
  }
  // {-1, empty} means no client error was raised, so an expected refusal shows up as a plain
  // mismatch.
  return {-1, QString()};
}

TEST(ParamBlocks, RefusedDatabaseLines) {
  using R = std::pair<int, QString>;
  // The space before "=" stays in the name, "user_name ", which is then unknown. Names are not
  // trimmed around the sign.
  EXPECT_EQ(Refusal(GenerateDPB, {"user_name = x"}), R(114, "DPB Constant (user_name ) is unknown"));
  EXPECT_EQ(Refusal(GenerateDPB, {"lc_ctype=UTF8", "Colour=red"}), R(114, "DPB Constant (Colour) is unknown"));
  // A known but unsupported name gives code 11, not 114, which is for unknown names.
  EXPECT_EQ(Refusal(GenerateDPB, {"isc_dpb_page_size=8192"}), R(11, "DPB Constant (isc_dpb_page_size) is unsupported"));
  EXPECT_EQ(Refusal(GenerateDPB, {"password=" + QString(256, 'x')}),
            R(119, "Parameter value of password is too long (256 bytes, at most 255)"));
  // The limit counts UTF-8 bytes, not characters: 128 copies of U+00F1 encode to 256 bytes, one
  // more than allowed.
  EXPECT_EQ(Refusal(GenerateDPB, {"user_name=" + QString(128, QChar(0xF1))}),
            R(119, "Parameter value of user_name is too long (256 bytes, at most 255)"));
  // At exactly 255 bytes the line is accepted: the leading byte, two bytes for the item, then the
  // 255 value bytes.
  EXPECT_EQ(GenerateDPB({"password=" + QString(255, 'x')}).size(), 1 + 2 + 255);
  // A value that cannot be converted to a number throws EConvertError, not a client error.
  EXPECT_THROW(GenerateDPB({"num_buffers=many"}), EConvertError);
}

TEST(ParamBlocks, RefusedTransactionLines) {
  using R = std::pair<int, QString>;
  // The message gives the name with its isc_tpb_ prefix, even when the line left the prefix out.
  EXPECT_EQ(Refusal(GenerateTPB, {"autocommit"}), R(13, "TPB Constant (isc_tpb_autocommit) is unsupported"));
  EXPECT_EQ(Refusal(GenerateTPB, {"isc_tpb_no_auto_undo"}),
            R(13, "TPB Constant (isc_tpb_no_auto_undo) is unsupported"));
  // Only lines that take a value, such as lock_read, may have "=". "snapshot=1" is reported as
  // unknown with code 115.
  EXPECT_EQ(Refusal(GenerateTPB, {"write", "snapshot=1"}), R(115, "TPB Constant (snapshot) is unknown"));
  EXPECT_EQ(Refusal(GenerateTPB, {"lock_read=" + QString(300, 'T')}),
            R(119, "Parameter value of lock_read is too long (300 bytes, at most 255)"));
}

}  // namespace
}  // namespace ov

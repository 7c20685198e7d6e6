// Byte layout of the table and memo files as written by the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "table_support.h"
#include "xbase/dbf_format.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace postkeep::xbase {
namespace {

using testing::readBytes;
using testing::ScratchDir;

// Little-endian bytes, lowest first: le32(1) is 01 00 00 00, and le32(161) starts with A1.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// Builds one 32-byte field descriptor: the name zero-padded to 11 bytes, the type, a 4-byte
// offset, the length, the decimals and 14 zero bytes (11 + 1 + 4 + 1 + 1 + 14 = 32).
std::string descriptor(const std::string& name, char type, uint32_t offset, uint8_t len, uint8_t dec) {
  std::string d = name;
  d.resize(11, '\0');
  d += type;
  d += le32(offset);
  d += static_cast<char>(len);
  d += static_cast<char>(dec);
  d.append(14, '\0');
  return d;
}

// The three date bytes as this test expects the header to hold them: years since 1900, month
// counted from 1, and day, in local time.
std::string todayBytes() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {static_cast<char>(tm.tm_year), static_cast<char>(tm.tm_mon + 1), static_cast<char>(tm.tm_mday)};
}

TEST(DbfLayout, TableWithMemoIsByteExact) {
  ScratchDir dir;
  // The field is given as "name" but expected as NAME below, so create stores names in upper case.
  Table::create(dir / "T.DBF", {{"name", 'C', 5, 0}, {"QTY", 'N', 5, 1}, {"WHEN", 'D', 8, 0}, {"NOTE", 'M', 10, 0}});
  {
    auto t = Table::open(dir / "T.DBF", OpenMode::Exclusive);
    ASSERT_TRUE(t->appendBlank());
    t->setString("NAME", "ab\xC3\xA9");
    t->setNumber("QTY", 3.5);
    t->setDate("WHEN", Date::fromYmd(2024, 2, 29));
    t->setString("NOTE", "hello");
    t->close();
  }
  std::string expected;
  expected += '\xF5';
  expected += todayBytes();
  expected += le32(1);
  expected += std::string("\xA1\x00", 2);  // 32 + 4 * 32 + 1 = 161
  expected += std::string("\x1D\x00", 2);  // 1 + 5 + 5 + 8 + 10 = 29
  expected.append(16, '\0');
  expected += '\x02';  // memo flag
  expected += '\x00';  // code-page mark: none
  expected.append(2, '\0');
  expected += descriptor("NAME", 'C', 1, 5, 0);
  expected += descriptor("QTY", 'N', 6, 5, 1);
  expected += descriptor("WHEN", 'D', 11, 8, 0);
  expected += descriptor("NOTE", 'M', 19, 10, 0);
  expected += '\x0D';
  // The leading blank is the record's delete-flag byte. The name's four bytes get one pad blank,
  // the number is right-aligned, and the memo field holds block 8, the first block after a
  // 512-byte header of 64-byte blocks.
  expected += " ab\xC3\xA9 " "  3.5" "20240229" "         8";
  expected += '\x1A';
  EXPECT_EQ(readBytes(dir / "T.DBF"), expected);

  // Memo-file numbers are written high byte first, unlike the table header: next free 9 sits in
  // byte 3, and the block's length 5 sits in the last of its first eight bytes.
  std::string fpt(512, '\0');
  fpt[3] = 9;     // next free block: 8 + 1
  fpt[7] = 0x40;  // block size 64
  std::string block("\0\0\0\x01\0\0\0\x05hello", 13);
  block.resize(64, '\0');
  EXPECT_EQ(readBytes(dir / "T.FPT"), fpt + block);
}

TEST(DbfLayout, TableWithoutMemoHasType03AndNoMemoFile) {
  ScratchDir dir;
  Table::create(dir / "plain.dbf", {{"A", 'C', 3, 0}});
  std::string bytes = readBytes(dir / "plain.dbf");
  // 32 header bytes, one 32-byte descriptor, the 0x0D end mark and the 0x1A end-of-file byte, with
  // no records.
  ASSERT_EQ(bytes.size(), 32u + 32u + 1u + 1u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x03);
  EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 0x00);
  EXPECT_EQ(static_cast<uint8_t>(bytes[29]), 0x00);
  EXPECT_EQ(bytes[64], '\x0D');
  EXPECT_EQ(bytes[65], '\x1A');
  EXPECT_FALSE(std::filesystem::exists(dir / "plain.fpt"));
}

TEST(DbfLayout, CreateRefusesAnExistingFileAndBadFields) {
  ScratchDir dir;
  Table::create(dir / "A.DBF", {{"A", 'C', 3, 0}});
  // A second create on the same path must fail with an Io error.
  try {
    Table::create(dir / "A.DBF", {{"A", 'C', 3, 0}});
    FAIL() << "created over an existing table";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::Io);
  }
  // Each field list must be refused with a Usage error and leave no file behind. The last pair
  // differ only in case, and names are stored upper-cased.
  const std::vector<std::vector<FieldDef>> bad = {
      {},
      {{"1ABC", 'C', 3, 0}},
      {{"ABCDEFGHIJK", 'C', 3, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'N', 21, 0}},
      {{"A", 'N', 3, 2}},
      {{"A", 'X', 3, 0}},
      {{"A", 'C', 3, 0}, {"a", 'C', 3, 0}},
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    try {
      Table::create(dir / ("B" + std::to_string(i) + ".DBF"), bad[i]);
      ADD_FAILURE() << "case " << i << " accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::Code::Usage) << "case " << i;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / ("B" + std::to_string(i) + ".DBF"))) << "case " << i;
  }
}

TEST(DbfValues, CharacterCutNeverSplitsUtf8) {
  struct Case {
    std::string text;
    size_t width;
    std::string stored;
  };
  const Case cases[] = {
      {"abc", 5, "abc  "},
      {"abc\xC3\xA9", 5, "abc\xC3\xA9"},             // é fits exactly
      {"abcd\xC3\xA9", 5, "abcd "},                   // é would be split: dropped
      {"ab\xE2\x82\xAC", 4, "ab  "},                  // € (3 bytes) split after 2
      {"ab\xF0\x9F\x98\x80xyz", 5, "ab   "},          // 4-byte emoji split after 3
      {"ab\xF0\x9F\x98\x80xyz", 6, "ab\xF0\x9F\x98\x80"},
      {"ab\xFF\xFE\xFD", 4, "ab\xFF\xFE"},            // not UTF-8: plain byte cut
      {"abc\x80\x80", 4, "abc\x80"},                  // stray continuation bytes
      {"", 3, "   "},
  };
  for (const Case& c : cases) {
    // The slot starts full of # so any byte not written shows up in the comparison; short text is
    // padded with blanks.
    std::string slot(c.width, '#');
    dbf::putCharacter(reinterpret_cast<uint8_t*>(slot.data()), c.width, c.text);
    EXPECT_EQ(slot, c.stored) << "text '" << c.text << "' width " << c.width;
  }
}

TEST(DbfValues, NumbersAreRightAlignedAndOverflowAsAsterisks) {
  struct Case {
    size_t width;
    int decimals;
    double value;
    std::string stored;
  };
  // A value that cannot fit fills the slot with asterisks, and so do NaN and infinity. -0.001
  // rounds to 0.00 with no sign, and 1005.00 needs 7 characters, one more than N(6,2) allows.
  const Case cases[] = {
      {5, 0, 12345, "12345"}, {5, 0, 123456, "*****"},   {5, 1, 3.5, "  3.5"},   {5, 1, -12.5, "-12.5"},
      {4, 1, -12.5, "****"},  {6, 2, -0.001, "  0.00"},  {2, 0, -5, "-5"},        {1, 0, -5, "*"},
      {6, 0, 7, "     7"},    {5, 0, std::nan(""), "*****"}, {3, 0, INFINITY, "***"}, {6, 2, 1.005e3, "******"},
  };
  for (const Case& c : cases) {
    std::string slot(c.width, '#');
    dbf::putNumber(reinterpret_cast<uint8_t*>(slot.data()), c.width, c.decimals, c.value);
    EXPECT_EQ(slot, c.stored) << c.value << " in N(" << c.width << "," << c.decimals << ")";
  }
  // Blanks and asterisks both read back as 0.
  EXPECT_DOUBLE_EQ(dbf::readNumber("  3.5"), 3.5);
  EXPECT_DOUBLE_EQ(dbf::readNumber("     "), 0.0);
  EXPECT_DOUBLE_EQ(dbf::readNumber("*****"), 0.0);
  EXPECT_DOUBLE_EQ(dbf::readNumber("-12.5"), -12.5);
}

TEST(DbfValues, MemoReferenceIsTenAsciiDigits) {
  std::string slot(10, '#');
  dbf::putMemoBlock(reinterpret_cast<uint8_t*>(slot.data()), 4711);
  EXPECT_EQ(slot, "      4711");
  EXPECT_EQ(dbf::readMemoBlock(slot), 4711u);
  // Block 0 is written as all blanks and reads back as 0.
  dbf::putMemoBlock(reinterpret_cast<uint8_t*>(slot.data()), 0);
  EXPECT_EQ(slot, std::string(10, ' '));
  EXPECT_EQ(dbf::readMemoBlock(slot), 0u);
  EXPECT_EQ(dbf::readMemoBlock("0000000012"), 12u);
  // A non-digit inside the field is an error, and so is a value above the 32-bit range.
  EXPECT_THROW(dbf::readMemoBlock("   12x4   "), Error);
  EXPECT_THROW(dbf::readMemoBlock("9999999999"), Error);
}

TEST(DbfLayout, LastUpdateYearReadsBothCenturyForms) {
  ScratchDir dir;
  Table::create(dir / "Y.DBF", {{"A", 'C', 3, 0}});
  std::string bytes = readBytes(dir / "Y.DBF");
  // Byte 1 is tried as 24 and as 124 (years since 1900); each must read as 2024, with 3 and 9 as
  // month and day.
  for (int yy : {24, 124}) {
    bytes[1] = static_cast<char>(yy);
    bytes[2] = 3;
    bytes[3] = 9;
    dbf::Header h = dbf::parseHeader(bytes, bytes.size(), "Y.DBF");
    EXPECT_EQ(h.last_update, Date::fromYmd(2024, 3, 9)) << yy;
  }
}

}  // namespace
}  // namespace postkeep::xbase

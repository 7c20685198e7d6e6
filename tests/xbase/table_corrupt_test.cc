// Damaged table and memo files give Error(Corrupt), never a crash or a hang.
#include <gtest/gtest.h>

#include <random>

#include "table_support.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace postkeep::xbase {
namespace {

using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

// Fields A C(5), N N(4), D D, M M: header 161 bytes, records 28 bytes.
class CorruptTest : public ::testing::Test {
 protected:
  // Two records with 100-byte memos of 'a' and 'b', so the memo file has real blocks to damage.
  void SetUp() override {
    Table::create(dir_ / "T.DBF", {{"A", 'C', 5, 0}, {"N", 'N', 4, 0}, {"D", 'D', 8, 0}, {"M", 'M', 10, 0}});
    auto t = Table::open(dir_ / "T.DBF", OpenMode::Exclusive);
    for (int i = 0; i < 2; ++i) {
      t->appendBlank();
      t->setString("A", "row" + std::to_string(i));
      t->setNumber("N", i);
      t->setDate("D", Date::fromYmd(2020, 1, 1 + i));
      t->setString("M", std::string(100, static_cast<char>('a' + i)));
    }
    t->close();
    dbf_ = readBytes(dir_ / "T.DBF");
    fpt_ = readBytes(dir_ / "T.FPT");
  }

  // Opens the files and reads every field of every record.
  void readAll() {
    // Reading every field raw also follows each memo pointer into the memo file.
    auto t = Table::open(dir_ / "T.DBF", OpenMode::Exclusive);
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      for (const FieldDef& f : t->fields()) t->getRaw(f.name);
    }
  }

  ScratchDir dir_;
  std::string dbf_, fpt_;
};

// Overwrites patch.size() bytes at the offset, so the file keeps its length.
std::string with(std::string bytes, size_t at, std::string_view patch) {
  bytes.replace(at, patch.size(), patch);
  return bytes;
}

TEST_F(CorruptTest, DamagedFilesAreReportedAsCorrupt) {
  // Header 161 + two records of 28 + the closing 0x1A = 218 bytes.
  ASSERT_EQ(dbf_.size(), 161u + 2 * 28 + 1);
  struct Case {
    const char* what;
    std::string dbf;
    std::string fpt;
  };
  const std::string& d = dbf_;
  const std::string& f = fpt_;
  // Descriptors begin at 32 + 32 × field, type at +11 and width at +16: A's type is at 43, the
  // widths at 48, 80, 112 and 144; 0xA1 = 161 is the true header length, and record 1's memo
  // pointer lies 1 + 5 + 4 + 8 = 18 bytes into the record.
  const Case cases[] = {
      {"empty file", "", f},
      {"truncated header", d.substr(0, 20), f},
      {"header cut inside the descriptors", d.substr(0, 100), f},
      {"header length past the end", with(d, 8, std::string("\xD0\x07", 2)), f},
      {"header length too small", with(d, 8, std::string("\x21\x00", 2)), f},
      {"header length inside the descriptors", with(d, 8, std::string("\x80\x00", 2)), f},
      {"record count past the end", with(d, 4, std::string("\xE8\x03\0\0", 4)), f},
      {"huge record count", with(d, 4, "\xFF\xFF\xFF\xFF"), f},
      {"zero field width", with(d, 48, std::string("\0", 1)), f},
      {"N width 200", with(d, 80, "\xC8"), f},
      {"D width 5", with(d, 112, "\x05"), f},
      {"M width 4", with(d, 144, "\x04"), f},
      {"header length one byte too long", with(d, 8, "\xA2"), f},
      {"header length one byte too short", with(d, 8, "\xA0"), f},
      {"record length mismatch", with(d, 10, std::string("\x40\x00", 2)), f},
      {"missing terminator", with(d, 160, "X"), f},
      {"unknown field type", with(d, 43, "X"), f},
      {"Visual FoxPro type byte", with(d, 0, "\x30"), f},
      {"field without a name", with(d, 32, std::string("\0", 1)), f},
      {"memo file cut in its header", d, f.substr(0, 100)},
      {"memo block size 0", d, with(f, 6, std::string("\0\0", 2))},
      {"memo pointer past the end", with(d, 161 + 18, "      9999"), f},
      {"memo pointer inside the header", with(d, 161 + 18, "         2"), f},
      {"memo pointer not a number", with(d, 161 + 18, "   12ab   "), f},
      {"memo length past the end", d, with(f, 512 + 4, "\x10\0\0\0")},
  };
  // Both files are rewritten for every case, so each case starts from the undamaged other file.
  for (const Case& c : cases) {
    writeBytes(dir_ / "T.DBF", c.dbf);
    writeBytes(dir_ / "T.FPT", c.fpt);
    try {
      readAll();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::Code::Corrupt) << c.what << ": " << e.what();
    }
  }
}

TEST_F(CorruptTest, RecordWrittenBeforeItsCountIsFine) {
  // A writer died after the record bytes, before the count: the table opens
  // with the records of the count.
  std::string longer = dbf_;
  // One blank 28-byte record goes in before the closing 0x1A while the count stays 2.
  longer.insert(longer.size() - 1, std::string(28, ' '));
  writeBytes(dir_ / "T.DBF", longer);
  auto t = Table::open(dir_ / "T.DBF", OpenMode::Exclusive);
  EXPECT_EQ(t->recCount(), 2u);
  // The append lands at the count's position, over the extra bytes, and the count becomes 3.
  ASSERT_TRUE(t->appendBlank());
  t->setString("A", "third");
  t->close();
  auto r = Table::open(dir_ / "T.DBF", OpenMode::Exclusive);
  ASSERT_EQ(r->recCount(), 3u);
  r->goTo(3);
  EXPECT_EQ(r->getString("A"), "third");
  r->goTo(2);
  EXPECT_EQ(r->getRaw("M"), std::string(100, 'b'));
}

TEST_F(CorruptTest, RandomDamageNeverCrashes) {
  // A fixed seed keeps the 400 rounds the same on every run.
  std::mt19937 rng(20240229);
  int errors = 0;
  for (int round = 0; round < 400; ++round) {
    std::string dbf = dbf_, fpt = fpt_;
    // Every third round damages the memo file and the rest the table.
    std::string& target = round % 3 == 0 ? fpt : dbf;
    int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) target[rng() % target.size()] = static_cast<char>(rng());
    // Every seventh round also cuts the damaged file to a random length, possibly empty.
    if (round % 7 == 0) target.resize(rng() % target.size());
    writeBytes(dir_ / "T.DBF", dbf);
    writeBytes(dir_ / "T.FPT", fpt);
    try {
      readAll();
    } catch (const Error& e) {
      ++errors;
      // A flipped byte may also turn the table into a kind that is refused
      // by name (Usage).
      EXPECT_TRUE(e.code() == Error::Code::Corrupt || e.code() == Error::Code::NotFound ||
                  e.code() == Error::Code::Usage)
          << e.what();
    }
  }
  // At least one round must be refused, so the damage really reaches the reader.
  EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace postkeep::xbase

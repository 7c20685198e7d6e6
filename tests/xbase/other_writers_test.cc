// Tables of other xBase writers open, and ours read back the same in other
// tools. The foreign tables are written here byte by byte; the other tools
// (Perl XBase, Python's dbfread) run when installed and are skipped when not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "table_support.h"
#include "xbase/bytes.h"
#include "xbase/cdx_bag.h"
#include "xbase/error.h"
#include "xbase/key_expr.h"
#include "xbase/table.h"

namespace postkeep::xbase {
namespace {

using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

// A table file put together byte by byte.
struct RawTable {
  // One 32-byte descriptor: name in bytes 0-10, type in 11, offset word in 12-15, width in 16,
  // decimals in 17 and flags in 18.
  struct Field {
    std::string name;
    char type;
    uint8_t length;
    uint8_t decimals = 0;
    uint8_t flags = 0;            // Visual FoxPro field flags (byte 18)
    // A value of zero or more is written as it stands, which the tests use for dBASE III addresses
    // and for a Visual FoxPro offset that does not fit.
    int64_t offset_bytes = -1;    // bytes 12-15; -1: the field's offset
  };
  uint8_t version = 0x03;
  uint8_t table_flags = 0;
  std::vector<Field> fields;
  // Each string must be exactly the record length minus one; bytes() joins them without checking.
  std::vector<std::string> records;  // without the deletion flag
  // Shorter than records is allowed: records past its end are written as live.
  std::vector<bool> deleted;

  // Header, then one descriptor per field, the 0x0D terminator, 263 zero bytes for versions 0x30
  // to 0x32, records and a closing 0x1A.
  std::string bytes() const {
    const bool vfp = version == 0x30 || version == 0x31 || version == 0x32;
    // For the Visual FoxPro table of seven fields this is 32 + 224 + 1 + 263 = 520 bytes.
    uint16_t header = static_cast<uint16_t>(32 + 32 * fields.size() + 1 + (vfp ? 263 : 0));
    // Starts at 1 for the deletion flag; for that table 1 + 4 + 10 + 8 + 8 + 8 + 4 + 1 = 44.
    uint16_t length = 1;
    for (const Field& f : fields) length = static_cast<uint16_t>(length + f.length);
    std::string out(header, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    p[0] = version;
    p[1] = 124;
    p[2] = 3;
    p[3] = 9;
    // Record count at 4, then header length at 8 and record length at 10, all little-endian.
    putLe32(p + 4, static_cast<uint32_t>(records.size()));
    putLe16(p + 8, header);
    putLe16(p + 10, length);
    p[28] = table_flags;
    // Offsets count from byte 1 because byte 0 of each record is the deletion flag: ID at 1, NAME
    // at 5, PRICE at 15.
    uint32_t offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
      uint8_t* d = p + 32 + 32 * i;
      // The buffer is zero-filled, so a name shorter than 11 bytes is followed by zeros.
      std::memcpy(d, fields[i].name.data(), fields[i].name.size());
      d[11] = static_cast<uint8_t>(fields[i].type);
      putLe32(d + 12, fields[i].offset_bytes < 0 ? offset : static_cast<uint32_t>(fields[i].offset_bytes));
      d[16] = fields[i].length;
      d[17] = fields[i].decimals;
      d[18] = fields[i].flags;
      offset += fields[i].length;
    }
    p[32 + 32 * fields.size()] = 0x0D;
    for (size_t r = 0; r < records.size(); ++r) {
      // '*' marks a deleted record, a blank a live one.
      out += r < deleted.size() && deleted[r] ? '*' : ' ';
      out += records[r];
    }
    out += '\x1A';
    return out;
  }
};

std::string le32s(uint32_t v) {
  std::string s(4, '\0');
  putLe32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}
// Casting to unsigned first gives negative values their two's-complement bytes, lowest byte first.
std::string le64s(int64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
  return s;
}
// resize also cuts a longer string down to width.
std::string pad(std::string s, size_t width, char with = ' ') {
  s.resize(width, with);
  return s;
}

// Builds a dBASE III table whose descriptors hold addresses rather than offsets, so field
// positions must come from the widths alone, and a DBT memo file that must stay unchanged.
TEST(OtherWriters, DbaseThreeWithDbtMemosAndAddressesInTheDescriptors) {
  ScratchDir dir;
  RawTable t;
  t.version = 0x83;
  // dBASE III leaves a memory address in bytes 12-15.
  t.fields = {{"NAME", 'C', 10, 0, 0, 0x2F1A0010}, {"QTY", 'N', 5, 0, 0, 0x2F1A001A},
              {"NOTE", 'M', 10, 0, 0, 0x2F1A001F}, {"OK", 'L', 1, 0, 0, 0x2F1A0029},
              {"WHEN", 'D', 8, 0, 0, 0x2F1A002A}};
  // Widths 10, 5, 10, 1 and 8: the memo field holds block numbers 1 and 2 as text, and the second
  // record has a blank date.
  t.records = {pad("alpha", 10) + "   12" + "         1" + "T" + "20240102",
               pad("beta", 10) + "   -3" + "         2" + "F" + "        "};
  writeBytes(dir / "OLD.DBF", t.bytes());
  // The DBT starts with a 512-byte header whose first word is the next free block: header 512 +
  // memo one 512 + memo two 1024 = 2048 bytes, which is block 4.
  std::string dbt(512, '\0');
  dbt.replace(0, 4, le32s(4));
  dbt[16] = 3;
  // Each memo sits in its own 512-byte block from block 1 on and ends at its 0x1A pair; the reader
  // gives back only the text before that pair.
  dbt += pad("first memo\x1A\x1A", 512, '\0');
  dbt += pad("second\r\nline\x1A\x1A", 1024, '\0');  // a memo of two blocks' room
  writeBytes(dir / "OLD.DBT", dbt);

  // Shared mode is used so the write attempt below must first take a record lock.
  auto table = Table::open(dir / "OLD.DBF", OpenMode::Shared);
  ASSERT_EQ(table->recCount(), 2u);
  table->goTo(1);
  EXPECT_EQ(table->getString("NAME"), "alpha");
  EXPECT_EQ(table->getNumber("QTY"), 12);
  EXPECT_EQ(table->getRaw("NOTE"), "first memo");
  EXPECT_TRUE(table->getLogical("OK"));
  EXPECT_EQ(table->getDate("WHEN"), Date::fromYmd(2024, 1, 2));
  table->goTo(2);
  EXPECT_EQ(table->getRaw("NOTE"), "second\r\nline");
  EXPECT_EQ(table->getNumber("QTY"), -3);
  // Its memo file is never written.
  ASSERT_TRUE(table->lockRecord(2));
  EXPECT_THROW(table->setString("NOTE", "changed"), Error);
  table->close();
  EXPECT_EQ(readBytes(dir / "OLD.DBT"), dbt);
}

// In dBASE IV memo blocks an 8-byte head with the text's length is read, so an 0x1A inside the
// text is kept and not taken as the end.
TEST(OtherWriters, DbaseFourMemoBlocksCarryTheirLength) {
  ScratchDir dir;
  RawTable t;
  t.version = 0x8B;
  t.fields = {{"ID", 'N', 3, 0}, {"TEXT", 'M', 10, 0}};
  // Record 2's memo field is blank, so it has no memo and reads as an empty string.
  t.records = {"  1         1", "  2          ", "  3         3"};
  writeBytes(dir / "IV.DBF", t.bytes());
  std::string dbt(512, '\0');
  // Next free block 5: header 512 + two memos of 1024 bytes each = 2560 bytes, 5 blocks of 512;
  // the records point at blocks 1 and 3.
  dbt.replace(0, 4, le32s(5));
  // Bytes 20-21 hold the block size as little-endian 0x0200.
  dbt.replace(20, 2, std::string("\x00\x02", 2));  // block size 512
  const std::string a = "dBASE IV memo, with \x1A inside";
  const std::string b(700, 'x');
  // The length word counts the 8-byte head too; b's 708 bytes span two blocks.
  dbt += pad(std::string("\xFF\xFF\x08\x00", 4) + le32s(static_cast<uint32_t>(8 + a.size())) + a, 1024, '\0');
  dbt += pad(std::string("\xFF\xFF\x08\x00", 4) + le32s(static_cast<uint32_t>(8 + b.size())) + b, 1024, '\0');
  writeBytes(dir / "IV.DBT", dbt);
  auto table = Table::open(dir / "IV.DBF", OpenMode::Shared);
  table->goTo(1);
  EXPECT_EQ(table->getRaw("TEXT"), a);
  table->goTo(2);
  EXPECT_EQ(table->getRaw("TEXT"), "");
  table->goTo(3);
  EXPECT_EQ(table->getRaw("TEXT"), b);
}

// A Visual FoxPro table: integer, currency, double, date-time and a 4-byte
// memo reference, the 263-byte area, offsets in the descriptors.
RawTable visualFoxPro() {
  RawTable t;
  t.version = 0x30;
  t.table_flags = 0x02;
  // Widths: ID 4, NAME 10, PRICE 8, RATIO 8 with 3 decimals, STAMP 8, NOTE 4 and OK 1.
  t.fields = {{"ID", 'I', 4},       {"NAME", 'C', 10},  {"PRICE", 'Y', 8},
              {"RATIO", 'B', 8, 3}, {"STAMP", 'T', 8}, {"NOTE", 'M', 4}, {"OK", 'L', 1}};
  const long jdn = Date::fromYmd(2024, 3, 9).julianDay();
  // ID is -7 as a 32-bit word; PRICE is 123456, read back below as 12.3456; RATIO holds the bits
  // of the double 2.5.
  t.records = {le32s(static_cast<uint32_t>(-7)) + pad("visual", 10) + le64s(123456) +
                   le64s(static_cast<int64_t>(std::bit_cast<uint64_t>(2.5))) + le32s(static_cast<uint32_t>(jdn)) +
                   le32s((13 * 3600 + 45 * 60 + 30) * 1000) + le32s(8) + "T"};
  return t;
}

TEST(OtherWriters, VisualFoxProTablesReadTheirBinaryFields) {
  ScratchDir dir;
  writeBytes(dir / "VFP.DBF", visualFoxPro().bytes());
  // The FPT header's words are big-endian: next free block 10 at byte 0 and block size 0x40 = 64
  // at byte 6, so the 512-byte header ends where block 8 begins and 512 + 128 = 640 bytes is block
  // 10.
  std::string fpt(512, '\0');
  fpt.replace(0, 4, std::string("\0\0\0\x0A", 4));
  fpt.replace(6, 2, std::string("\0\x40", 2));
  // A memo block opens with two big-endian words, a type word and the length 10 of "a VFP memo".
  fpt += pad(std::string("\0\0\0\x01\0\0\0\x0A", 8) + "a VFP memo", 128, '\0');
  writeBytes(dir / "VFP.FPT", fpt);

  auto table = Table::open(dir / "VFP.DBF", OpenMode::Exclusive);
  table->goTo(1);
  // Binary fields come back as text: the integer as digits, the currency with four decimals, the
  // double with the field's three.
  EXPECT_EQ(table->getRaw("ID"), "-7");
  EXPECT_EQ(table->getNumber("ID"), -7);
  EXPECT_EQ(table->getRaw("PRICE"), "12.3456");
  EXPECT_EQ(table->getRaw("RATIO"), "2.500");
  // The date-time reads as the DTOS date followed by the time.
  EXPECT_EQ(table->getRaw("STAMP"), "2024030913:45:30");
  EXPECT_EQ(table->getDate("STAMP"), Date::fromYmd(2024, 3, 9));
  EXPECT_EQ(table->getRaw("NOTE"), "a VFP memo");
  EXPECT_TRUE(table->getLogical("OK"));
  // Writing text into an integer field is refused.
  EXPECT_THROW(table->setString("ID", "3"), Error);
  // A record we add leaves the binary fields as their writer would: zeros.
  ASSERT_TRUE(table->appendBlank());
  table->setString("NAME", "ours");
  table->setString("NOTE", "written by us");
  table->close();
  // Reopening checks that the new memo went into the FPT without disturbing record 1's memo.
  auto again = Table::open(dir / "VFP.DBF", OpenMode::Shared);
  again->goTo(2);
  // The blank record's zero integer reads as "0" and its zero date-time as 16 blanks.
  EXPECT_EQ(again->getRaw("ID"), "0");
  EXPECT_EQ(again->getRaw("STAMP"), std::string(16, ' '));
  EXPECT_EQ(again->getRaw("NOTE"), "written by us");
  again->goTo(1);
  EXPECT_EQ(again->getRaw("NOTE"), "a VFP memo");
}

// Each kind must fail to open with an Error whose text names the kind, the field and the offset
// where one is involved.
TEST(OtherWriters, KindsThatAreNotReadAreRefusedByName) {
  ScratchDir dir;
  struct Case {
    const char* what;
    RawTable table;
    const char* message;
  };
  RawTable dbase7;
  dbase7.version = 0x04;
  dbase7.fields = {{"A", 'C', 3}};
  RawTable general = visualFoxPro();
  general.fields.push_back({"PICTURE", 'G', 4});
  // The general field adds 4 bytes to the record so the lengths still agree and only the type byte
  // is refused.
  general.records[0] += le32s(0);
  RawTable nullable = visualFoxPro();
  // Flag 0x02 on NAME is what the expected message calls a nullable field.
  nullable.fields[1].flags = 0x02;
  RawTable shifted = visualFoxPro();
  // PRICE truly starts at 1 + ID's 4 + NAME's 10 = 15.
  shifted.fields[2].offset_bytes = 21;
  const Case cases[] = {
      {"dBASE 7", dbase7, "dBASE 7 tables (type byte 0x04) are not read by this program"},
      {"general field", general, "field PICTURE: general (OLE object) fields are not read by this program"},
      {"nullable field", nullable, "field NAME: nullable fields of Visual FoxPro are not read by this program"},
      {"Visual FoxPro offset that does not fit", shifted, "field PRICE claims offset 21 where 15 is expected"},
  };
  // Every case overwrites the same X.DBF, so one case cannot leave files for the next.
  for (const Case& c : cases) {
    writeBytes(dir / "X.DBF", c.table.bytes());
    try {
      Table::open(dir / "X.DBF", OpenMode::Shared);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const Error& e) {
      // A substring search, so the error may carry more text around the expected words.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// --- other tools reading our files -----------------------------------------

// Runs a command; its standard output, or nullopt when it could not run.
std::optional<std::string> capture(const std::string& command) {
  // Collects all of the command's standard output; a nonzero exit status is treated like a failure
  // to start, so a failing tool fails the ASSERT rather than comparing partial output.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

// Runs the check with its output discarded; exit status 0 counts as installed.
bool haveCommand(const std::string& check) { return std::system((check + " >/dev/null 2>&1").c_str()) == 0; }

// Uses the same mapping as the Perl script below, backslash included, so both dumps compare
// character for character.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// A post table with the program's five tags and the keys that trip readers:
// titles that continue where another one's blanks begin, accents, memos.
class ReadByOtherTools : public ::testing::Test {
 protected:
  void SetUp() override {
    Table::create(dbf(), testing::postFields());
    auto t = Table::open(dbf(), OpenMode::Exclusive);
    // i % 7 picks a title, the last being empty; titles that continue another title test key order
    // at the blanks.
    const char* titles[] = {"TGet picture clauses", "TGet picture clauses - Sample Board", "Re: TGet picture clauses",
                            "xHarbour and UTF-8", "xHarbour and UTF-8 - Page 2", "J\xC3\xBCrgen's question", ""};
    for (uint32_t i = 1; i <= 300; ++i) {
      ASSERT_TRUE(t->appendBlank());
      // Integer division gives three records per topic: records 3, 4 and 5 share 40001.
      t->setNumber("TOPICNO", 40000 + i / 3);
      t->setNumber("NOOFMSG", i % 3 + 1);
      t->setString("AUTHOR", i % 5 == 0 ? "Fran\xC3\xA7ois M\xC3\xBCller" : "author " + std::to_string(i % 7));
      // A " #n" suffix is added except on every fourth record.
      t->setString("TOPIC", titles[i % 7] + std::string(i % 4 == 0 ? "" : " #" + std::to_string(i % 9)));
      // Every eleventh record keeps an empty date.
      if (i % 11 != 0) t->setDate("TDATE", Date::fromYmd(2015 + static_cast<int>(i % 9), 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28)));
      t->setString("TTIME", "1" + std::to_string(i % 10) + ":0" + std::to_string(i % 6) + ":00");
      t->setString("BODY", "body " + std::to_string(i) + "\r\nsecond line \xE2\x82\xAC");
      if (i % 4 == 0) t->setString("CODE", "? \"code " + std::to_string(i) + "\"");
      // Every thirteenth record is deleted: 23 of the 300.
      if (i % 13 == 0) t->deleteRecord();
    }
    // Name, expression, unique flag and 0; only TOPIC is unique.
    t->rebuildIndex({{"FORUM", "FORUM", false, 0},
                     {"AUTHOR", "AUTHOR", false, 0},
                     {"TOPIC", "TOPIC", true, 0},
                     {"DUPECHECK", "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME", false, 0},
                     {"MSGDATE", "DTOS(TDATE)+TTIME", false, 0}});
    t->close();
  }
  std::filesystem::path dbf() const { return dir_ / "FORUM.DBF"; }
  ScratchDir dir_;
};

TEST_F(ReadByOtherTools, PerlXBaseReadsEveryRecordAndEveryKey) {
  if (!haveCommand("perl -MXBase -e 1")) GTEST_SKIP() << "Perl XBase is not installed";
  // Records: the deletion flag and every field, as Perl XBase reads them.
  const std::string script = dir_ / "records.pl";
  // The script prints one line per record: get_record's first element, matched against our 0 or 1,
  // then every field joined by tabs, undefined values as empty and escaped like escaped().
  testing::writeBytes(script,
                      "use XBase; my $t = XBase->new(shift) or die XBase->errstr;\n"
                      "for my $r (0 .. $t->last_record) { my @f = $t->get_record($r);\n"
                      "  print join(\"\\t\", map { my $v = defined $_ ? $_ : ''; $v =~ s/\\\\/\\\\\\\\/g; "
                      "$v =~ s/\\n/\\\\n/g; $v =~ s/\\r/\\\\r/g; $v =~ s/\\t/\\\\t/g; $v } @f), \"\\n\" }\n");
  std::optional<std::string> perl = capture("perl " + script + " " + dbf().string());
  ASSERT_TRUE(perl);
  std::ostringstream ours;
  auto t = Table::open(dbf(), OpenMode::Shared);
  for (uint32_t r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    ours << (t->deleted() ? 1 : 0);
    for (const FieldDef& f : t->fields()) {
      // Character fields are compared through getString, every other type through its raw text.
      std::string v = f.type == 'C' ? t->getString(f.name) : t->getRaw(f.name);
      // A numeric field that reads empty is an empty string; otherwise its raw text with leading
      // blanks removed.
      if (f.type == 'N') v = t->getString(f.name).empty() ? "" : std::string(t->getRaw(f.name));
      if (f.type == 'N') v.erase(0, v.find_first_not_of(' '));
      if (f.type == 'D' && t->getDate(f.name).empty()) v = "";
      ours << "\t" << escaped(v);
    }
    ours << "\n";
  }
  EXPECT_EQ(*perl, ours.str());

  // Keys: every tag, entry for entry.
  RecordLayout layout = RecordLayout::fromFields(t->fields());
  t->close();
  auto bag = CdxBag::open(dir_ / "FORUM.CDX", layout);
  for (int tag = 0; tag < static_cast<int>(bag->tags().size()); ++tag) {
    const std::string name = bag->tags()[static_cast<size_t>(tag)].name;
    const bool numeric = bag->expr(tag).type() == KeyType::Numeric;
    // index_dump prints one "key recno" line per entry in tag order, as numbers for numeric tags.
    std::optional<std::string> dumped = capture(std::string("index_dump -type=") + (numeric ? "num " : "char ") +
                                                (dir_ / "FORUM.CDX").string() + " " + name);
    ASSERT_TRUE(dumped) << name;
    std::ostringstream expected;
    bag->scan(tag, [&](const IndexEntry& e) {
      // Numeric keys are turned back into integers; trailing blanks are dropped as the dump drops
      // them.
      std::string key = numeric ? std::to_string(static_cast<long long>(numericKeyValue(e.key))) : e.key;
      while (!key.empty() && key.back() == ' ') key.pop_back();
      expected << key << " " << e.recno << "\n";
    });
    std::string got = *dumped;
    // Removes the blank the dump leaves before the newline, so an empty key compares equal to the
    // trimmed one.
    for (size_t at = 0; (at = got.find(" \n")) != std::string::npos;) got.erase(at, 1);
    EXPECT_EQ(got, expected.str()) << name;
  }
}

TEST_F(ReadByOtherTools, PythonDbfreadReadsTheTableAsUtf8) {
  if (!haveCommand("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread is not installed";
  // dbfread decodes the character and memo fields as UTF-8, so the accented names and the euro
  // sign must come through whole.
  std::optional<std::string> out = capture(
      "/usr/bin/python3 -c \"import dbfread,sys\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='utf-8', load=True):\n"
      "  sys.stdout.write(repr((r['TOPICNO'], r['AUTHOR'], r['TOPIC'], str(r['TDATE'] or ''), r['BODY'], "
      "r['CODE'] or ''))+chr(10))\" " +
      dbf().string());
  ASSERT_TRUE(out);
  auto t = Table::open(dbf(), OpenMode::Shared);
  size_t lines = 0;
  std::istringstream in(*out);
  std::string line;
  for (t->goTop(); !t->eof(); t->skip(1)) {  // dbfread leaves out deleted records, as we do
    ASSERT_TRUE(std::getline(in, line));
    ++lines;
    EXPECT_NE(line.find(t->getString("AUTHOR")), std::string::npos) << line;
    EXPECT_NE(line.find(t->getString("TOPIC")), std::string::npos) << line;
    EXPECT_NE(line.find("second line \xE2\x82\xAC"), std::string::npos) << line;
  }
  // 300 records less the 23 deleted ones.
  EXPECT_EQ(lines, 300u - 300u / 13);
}

}  // namespace
}  // namespace postkeep::xbase

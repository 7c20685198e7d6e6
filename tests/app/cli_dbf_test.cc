// postkeep-cli dbf: info, dump, append, check and reindex.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include "app/cli.h"
#include "core/schemas.h"
#include "xbase/cdx_bag.h"
#include "xbase/table.h"

namespace postkeep::app {
namespace {

namespace fs = std::filesystem;
using xbase::OpenMode;
using xbase::Table;

// Record layout: 1 flag byte, then 6+8+8+12+6 puts BODY at offset 41, for a record length of 51.
// The header is 32 + 6 * 32 + 1 = 225 bytes; the memo test below relies on these numbers.
std::vector<xbase::FieldDef> smallFields() {
  return {{"TOPICNO", 'N', 6, 0}, {"TDATE", 'D', 8, 0}, {"TTIME", 'C', 8, 0},
          {"AUTHOR", 'C', 12, 0}, {"SCORE", 'N', 6, 2}, {"BODY", 'M', 10, 0}};
}

class CliDbf : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    home_ = fs::temp_directory_path() / ("postkeep-dbf-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(home_);
    // Set before the table is filled, so plain dumps and counts below skip record 3, and only
    // --deleted shows it.
    xbase::setHideDeleted(true);
    Table::create(home_ / "T.DBF", smallFields());
    auto t = Table::open(home_ / "T.DBF", OpenMode::Exclusive);
    // The AUTHOR value mixes valid UTF-8 (ü) with a lone 0xFF byte, and BODY holds CR LF, a quote,
    // a tab and a backslash, so dump's escaping of each can be checked.
    add(*t, 12, "20240102", "10:00:00", "J\xC3\xBCrgen \xFF", 1.5, "line 1\r\n\"quoted\"\t\\");
    // An empty date, a zero score and an empty memo: the blank cases of each field type.
    add(*t, 7, "", "00:00:00", "bob", 0, "");
    add(*t, 9, "20230101", "09:00:00", "carol", -2.25, "deleted one");
    // deleteRecord acts on the current record, so this marks record 3, which was appended just
    // before.
    t->deleteRecord();
    // The three tags give info its "3 tags" line, dump --tag an order to follow, and check and
    // reindex something to compare.
    t->createTag("AUTHOR", "AUTHOR", false);
    t->createTag("MSGDATE", "DTOS(TDATE)+TTIME", false);
    t->createTag("TOPIC", "TOPICNO", true);
    t->close();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // ASSERT_TRUE here only returns from this helper, so a failed append leaves the fields unset and
  // the caller continues.
  static void add(Table& t, int topic, const char* date, const char* time, const std::string& author, double score,
                  const std::string& body) {
    ASSERT_TRUE(t.appendBlank());
    t.setNumber("TOPICNO", topic);
    t.setString("TDATE", date);
    t.setString("TTIME", time);
    t.setString("AUTHOR", author);
    t.setNumber("SCORE", score);
    t.setString("BODY", body);
  }

  // Each call prefixes the program folder and the dbf command, clears both streams so they hold
  // only this call's output, and feeds `input` to std::cin for append.
  int run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--home", home_.string(), "dbf"});
    out_.str({});
    err_.str({});
    std::istringstream in(input);
    std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
    int code = runCli(args, out_, err_);
    std::cin.rdbuf(saved);
    return code;
  }

  fs::path home_;
  std::ostringstream out_, err_;
};

// Each expected line must appear somewhere in the output, so line order and extra lines are not
// checked.
TEST_F(CliDbf, InfoListsStructureAndTags) {
  ASSERT_EQ(run({"info", "T.DBF"}), 0) << err_.str();
  std::string text = out_.str();
  for (const char* line : {"type: 0xF5 (FoxPro 2.x with memo)\n", "flags: 0x03 (structural index, memo)\n",
                           "records: 3\n", "fields: 6\n", "  TOPICNO    N 6 0\n", "  SCORE      N 6 2\n",
                           "  BODY       M 10 0\n", "index: T.CDX (3 tags)\n", "  MSGDATE    DTOS(TDATE)+TTIME\n",
                           "  TOPIC      TOPICNO  unique\n"})
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "in:\n" << text;
}

TEST_F(CliDbf, DumpWritesOneLosslessObjectPerRecord) {
  ASSERT_EQ(run({"dump", "T.DBF"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "{\"_recno\":1,\"_deleted\":false,\"TOPICNO\":12,\"TDATE\":\"20240102\",\"TTIME\":\"10:00:00\","
            "\"AUTHOR\":\"J\xC3\xBCrgen \\udcff\",\"SCORE\":1.50,\"BODY\":\"line 1\\r\\n\\\"quoted\\\"\\t\\\\\"}\n"
            "{\"_recno\":2,\"_deleted\":false,\"TOPICNO\":7,\"TDATE\":\"\",\"TTIME\":\"00:00:00\","
            "\"AUTHOR\":\"bob\",\"SCORE\":0.00,\"BODY\":\"\"}\n");
  // The tag name is given in lower case and still found; --deleted adds record 3.
  ASSERT_EQ(run({"dump", "T.DBF", "--deleted", "--tag", "msgdate"}), 0) << err_.str();
  std::string text = out_.str();
  size_t r2 = text.find("\"_recno\":2"), r3 = text.find("\"_recno\":3"), r1 = text.find("\"_recno\":1");
  ASSERT_NE(r3, std::string::npos);
  EXPECT_LT(r2, r3);  // the empty date first, then 2023, then 2024
  EXPECT_LT(r3, r1);
  EXPECT_NE(text.find("\"_recno\":3,\"_deleted\":true"), std::string::npos);
  EXPECT_NE(text.find("\"SCORE\":-2.25"), std::string::npos);
}

TEST_F(CliDbf, AppendKeepsTagsCurrentAndReadsEscapedBytes) {
  std::string input =
      "{\"TOPICNO\": 42, \"AUTHOR\": \"A\\u00e9\\udc80\\udcfe\", \"TDATE\": \"20250505\", \"TTIME\": \"05:05:05\", "
      "\"BODY\": \"emoji \\ud83d\\ude00\"}\n"
      "\n"
      "{\"_recno\": 99, \"_deleted\": true, \"TOPICNO\": \"43\", \"SCORE\": null, \"BODY\": \"gone\"}\n";
  ASSERT_EQ(run({"append", "T.DBF"}, input), 0) << err_.str();
  EXPECT_EQ(out_.str(), "appended 2 records\n");
  {
    auto t = Table::open(home_ / "T.DBF", OpenMode::Exclusive);
    EXPECT_EQ(t->recCount(), 5u);
    t->setOrder("AUTHOR");
    t->goTop();
    EXPECT_EQ(t->getString("AUTHOR"), "A\xC3\xA9\x80\xFE");
    EXPECT_EQ(t->getRaw("BODY"), "emoji \xF0\x9F\x98\x80");
    t->goTo(5);
    EXPECT_TRUE(t->deleted());
    // Six spaces, the full width of SCORE, show that null leaves the field blank rather than
    // writing 0.
    EXPECT_EQ(t->getRaw("SCORE"), "      ");
    t->setOrder("TOPIC");
    // Finding 42 through the unique TOPIC tag shows the append added its key.
    EXPECT_TRUE(t->seek(std::to_string(42)));
  }
  // A clean check shows the append kept all three tags in step with the five records.
  ASSERT_EQ(run({"check", "T.DBF"}), 0) << out_.str();
  // The dump of the new record gives back the same escapes.
  ASSERT_EQ(run({"dump", "T.DBF", "--tag", "AUTHOR"}), 0);
  EXPECT_EQ(out_.str().substr(0, out_.str().find('\n')),
            "{\"_recno\":4,\"_deleted\":false,\"TOPICNO\":42,\"TDATE\":\"20250505\",\"TTIME\":\"05:05:05\","
            "\"AUTHOR\":\"A\xC3\xA9\\udc80\\udcfe\",\"SCORE\":0.00,\"BODY\":\"emoji \xF0\x9F\x98\x80\"}");
}

// COPY.DBF starts empty and takes the records in dump order, so the _recno values line up.
// Matching output shows that _deleted, escapes and decimals all survive a dump and append.
TEST_F(CliDbf, DumpAndAppendRoundTrip) {
  ASSERT_EQ(run({"dump", "T.DBF", "--deleted"}), 0);
  std::string dumped = out_.str();
  Table::create(home_ / "COPY.DBF", smallFields());
  ASSERT_EQ(run({"append", "COPY.DBF"}, dumped), 0) << err_.str();
  ASSERT_EQ(run({"dump", "COPY.DBF", "--deleted"}), 0);
  EXPECT_EQ(out_.str(), dumped);
}

TEST_F(CliDbf, AppendRejectsBadLinesWithTheirNumber) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"NOPE\": 1}", "no field NOPE"},
      {"{\"TOPICNO\": \"twelve\"}", "not a number"},
      {"{\"TDATE\": \"20230230\"}", "not a date"},
      {"{\"AUTHOR\": \"\\udc41\"}", "surrogate"},
      {"{\"AUTHOR\": \"\\ud83d\"}", "surrogate"},
      {"{\"AUTHOR\": [1]}", "expected a string"},
      {"{\"AUTHOR\": \"x\"", "expected '}'"},
  };
  for (const auto& [line, message] : cases) {
    EXPECT_EQ(run({"append", "T.DBF"}, "{\"TOPICNO\": 1}\n" + line + "\n"), 1) << line;
    EXPECT_NE(err_.str().find("line 2: "), std::string::npos) << line << ": " << err_.str();
    EXPECT_NE(err_.str().find(message), std::string::npos) << line << ": " << err_.str();
  }
  auto t = Table::open(home_ / "T.DBF", OpenMode::Exclusive);
  // Seven cases each add one good record.
  EXPECT_EQ(t->recCount(), 3u + std::size(cases));  // only the good first lines
}

TEST_F(CliDbf, CheckFindsDifferencesAndReindexMendsThem) {
  {
    auto t = Table::open(home_ / "T.DBF", OpenMode::Exclusive);
    // The layout is read from the table, which is closed before the bag is opened on its own.
    xbase::RecordLayout layout = xbase::RecordLayout::fromFields(t->fields());
    t->close();
    auto bag = xbase::CdxBag::open(home_ / "T.CDX", layout);
    // The key is bob padded with spaces to AUTHOR's width of 12.
    bag->remove(bag->tagIndex("AUTHOR"), "bob" + std::string(9, ' '), 2);
    bag->close();
  }
  EXPECT_EQ(run({"check", "T.DBF"}), 1);
  EXPECT_NE(out_.str().find("AUTHOR: record 2 key 'bob         ' is missing"), std::string::npos) << out_.str();
  EXPECT_EQ(run({"reindex", "T.DBF"}), 0) << err_.str();
  // Reindex counts 3 records, so deleted record 3 is included in the rebuild.
  EXPECT_EQ(out_.str(), "3 tags rebuilt from 3 records\n");
  EXPECT_EQ(run({"check", "T.DBF"}), 0) << out_.str();
  EXPECT_EQ(out_.str(), "3 tags match 3 records\n");
}

// Exit code 2 means a usage error (no command, an unknown command, a missing file argument, an
// unknown option); 1 means a file that cannot be used.
TEST_F(CliDbf, UsageAndMissingFiles) {
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(run({"frobnicate", "T.DBF"}), 2);
  EXPECT_EQ(run({"info"}), 2);
  EXPECT_EQ(run({"dump", "T.DBF", "--colour"}), 2);
  EXPECT_EQ(run({"info", "NONE.DBF"}), 1);
  EXPECT_NE(err_.str().find("not found"), std::string::npos);
}


// Each case writes damaged copies of T.DBF and T.FPT over the originals. Check must name the BODY
// field, reindex must refuse, and dump must finish while showing the unreadable memo as null.
TEST_F(CliDbf, CheckFindsEveryDamagedMemoAndDumpGoesOnPastIt) {
  auto bytesOf = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto put = [](const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary | std::ios::trunc) << b; };
  const std::string dbf = bytesOf(home_ / "T.DBF"), fpt = bytesOf(home_ / "T.FPT");
  // 225 is the header size and 41 BODY's place in a record, both derived at smallFields.
  const size_t body1 = 225 + 41;  // record 1's BODY reference: header 225 bytes, BODY at 41
  // The memo reference is 10 ASCII digits; multiplying the block number by 64 gives the byte
  // offset of record 1's memo in T.FPT.
  const uint32_t block = static_cast<uint32_t>(std::stoul(dbf.substr(body1, 10)));
  const size_t at = size_t{block} * 64;
  struct Case {
    const char* what;
    std::string dbf, fpt;
    const char* says;
  };
  // Takes its string by value, so every case patches a fresh copy of the original bytes.
  auto with = [](std::string b, size_t where, const std::string& patch) { return b.replace(where, patch.size(), patch); };
  // The memo's first 4 bytes are patched as its type and the next 4 as its length. Cutting the
  // file at at + 12 keeps only 4 bytes past those 8. The block-size case writes 32 at offset 6,
  // unlike the 64 used to find the memo. The sharing case copies record 1's reference into record
  // 3 (225 + 2 * 51 + 41).
  const Case cases[] = {
      {"reference past the end", with(dbf, body1, "      9999"), fpt, "lies past the end of the file"},
      {"reference into the header", with(dbf, body1, "         3"), fpt, "lies inside the header"},
      {"reference that is no number", with(dbf, body1, "   12ab   "), fpt, "is not a block number"},
      {"a 4 GB length", dbf, with(fpt, at + 4, "\xFF\xFF\xFF\xF0"), "past the end of the file"},
      {"a type of no memo", dbf, with(fpt, at, std::string("\0\0\0\x07", 4)), "has type 7"},
      {"memo file cut in half", dbf, fpt.substr(0, at + 12), "past the end of the file"},
      {"wrong block size", dbf, with(fpt, 6, std::string("\0\x20", 2)), "record 1 field BODY"},
      {"two records sharing a memo", with(dbf, 225 + 51 * 2 + 41, dbf.substr(body1, 10)), fpt, "shares blocks"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    put(home_ / "T.DBF", k.dbf);
    put(home_ / "T.FPT", k.fpt);
    EXPECT_EQ(run({"check", "T.DBF"}), 1) << out_.str();
    EXPECT_NE(out_.str().find(k.says), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("field BODY"), std::string::npos) << out_.str();
    // reindex does not call the table sound: it says why (the damaged memo
    // references, or a memo file it refuses to open for writing).
    EXPECT_EQ(run({"reindex", "T.DBF"}), 1) << out_.str();
    // With the wrong block size, the error names the memo file instead of the damaged references.
    EXPECT_NE(err_.str().find(k.what == std::string("wrong block size") ? "T.FPT: " : "memo references are damaged"),
              std::string::npos)
        << err_.str();
    if (std::string(k.what) == "two records sharing a memo") continue;  // each memo reads fine on its own
    EXPECT_EQ(run({"dump", "T.DBF"}), 1);
    const std::string text = out_.str();
    // Two lines: records 1 and 2. Deleted record 3 stays hidden.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;  // both records, the bad memo as null
    EXPECT_NE(text.find("\"BODY\":null"), std::string::npos) << text;
    EXPECT_NE(err_.str().find("record 1 field BODY: "), std::string::npos) << err_.str();
  }
}

// A post table whose bag is damaged in the ways a killed writer or another
// tool leaves it: the read-only commands report and write nothing; reindex
// mends every case.
class CliDbfRepair : public CliDbf {
 protected:
  // 1200 posts fill enough nodes that MSGDATE's root is an interior node, which SetUp asserts.
  static constexpr uint32_t kPosts = 1200;

  void SetUp() override {
    CliDbf::SetUp();
    Table::create(home_ / "FORUM.DBF", core::forumFields());
    auto t = Table::open(home_ / "FORUM.DBF", OpenMode::Exclusive);
    for (uint32_t i = 1; i <= kPosts; ++i) {
      ASSERT_TRUE(t->appendBlank());
      // i / 4 puts about four posts in each topic, and i % 23 cycles through 23 authors.
      t->setNumber("TOPICNO", 500 + i / 4);
      t->setString("AUTHOR", "writer " + std::to_string(i % 23));
      t->setString("TOPIC", "Re: subject " + std::to_string(i / 4));
      // Years 2010 to 2018, months 1 to 12 and days 1 to 28 always form a valid date while
      // spreading the MSGDATE keys.
      t->setDate("TDATE", xbase::Date::fromYmd(2010 + static_cast<int>(i % 9), 1 + static_cast<int>(i * 7 % 12),
                                              1 + static_cast<int>(i * 37 % 28)));
      t->setString("TTIME", "12:00:00");
    }
    // withForumTags adds the post table's tags; the tests below count 5 of them.
    t->rebuildIndex(core::withForumTags({}));
    t->close();
    good_ = readFile(home_ / "FORUM.CDX");
    // The bytes of a bag with no tags, kept for the case of a rebuild killed early.
    xbase::CdxBag::create(home_ / "EMPTY.CDX", xbase::RecordLayout::fromFields(core::forumFields()))->close();
    empty_bag_ = readFile(home_ / "EMPTY.CDX");
    fs::remove(home_ / "EMPTY.CDX");
    // The MSGDATE tag's header: its expression starts the second page.
    const std::string expr = "DTOS(TDATE)+TTIME";
    // Scans 512-byte pages from the second one for the expression followed by NUL. Since the
    // expression starts a tag header's second page, the header starts at the page before, p - 512.
    for (size_t p = 512; p + expr.size() <= good_.size() && msgdate_ == 0; p += 512)
      if (good_.compare(p, expr.size(), expr) == 0 && good_[p + expr.size()] == '\0') msgdate_ = p - 512;
    ASSERT_NE(msgdate_, 0u);
    root_ = le32(msgdate_);
    // The low 16 bits of a node's first word are 1 for an interior node here; the descent below
    // stops at 2, a leaf.
    ASSERT_EQ(le32(root_) & 0xFFFF, 1u) << "MSGDATE's root should be an interior node";
    // The first entry's child pointer is read big-endian after the node's first 12 bytes, the
    // 16-byte key (8 of DTOS plus 8 of TTIME) and 4 more bytes.
    child_ = be32(root_ + 12 + 16 + 4);
    uint32_t leaf = child_;
    while ((le32(leaf) & 0xFFFF) != 2) leaf = be32(leaf + 12 + 16 + 4);
    leaf_ = leaf;
    // Word 8 of that leaf, which the leaf-loop cases below overwrite.
    right_ = le32(leaf_ + 8);
  }

  static std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Always reads the undamaged good_, so offsets are found before any case changes a copy.
  uint32_t le32(size_t at) const {
    return static_cast<uint32_t>(static_cast<uint8_t>(good_[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(good_[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(good_[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(good_[at + 3])) << 24;
  }
  uint32_t be32(size_t at) const {
    return static_cast<uint32_t>(static_cast<uint8_t>(good_[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(good_[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(good_[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(good_[at + 3]));
  }
  // `bytes` lets the same helper write 2-byte key counts as well as 4-byte words.
  static void putLe(std::string& b, size_t at, uint32_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  }
  static void putBe(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  }

  // A dump writes one line per record, so this counts the records it produced.
  uint32_t lines() const {
    const std::string text = out_.str();
    return static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // Every file of the folder with its bytes and time.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot() const {
    // Holds both bytes and write time, so a rewrite with identical bytes still counts as a change.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::directory_iterator(home_))
      files[entry.path().filename().string()] = {readFile(entry.path()), fs::last_write_time(entry.path())};
    return files;
  }

  std::string good_, empty_bag_;
  size_t msgdate_ = 0;
  uint32_t root_ = 0, child_ = 0, leaf_ = 0, right_ = 0;
};

TEST_F(CliDbfRepair, DamagedBagsAreReportedWithoutWritingAndMendedByReindex) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const uint32_t tag_header = static_cast<uint32_t>(msgdate_);
  // Each case damages only the bag, leaving FORUM.DBF intact, so a dump in record order must still
  // give all 1200 lines.
  const Case cases[] = {
      {"child pointer to its own node", [&](std::string& b) { putBe(b, root_ + 12 + 16 + 4, root_); }},
      {"leaf that is its own right sibling", [&](std::string& b) { putLe(b, leaf_ + 8, leaf_); }},
      {"two leaves pointing at each other", [&](std::string& b) { putLe(b, right_ + 8, leaf_); }},
      {"root pointing at a tag header", [&](std::string& b) { putLe(b, msgdate_, tag_header); }},
      {"child pointing at a tag header", [&](std::string& b) { putBe(b, root_ + 12 + 16 + 4, tag_header); }},
      {"leaf with 65535 keys", [&](std::string& b) { putLe(b, leaf_ + 2, 0xFFFF, 2); }},
      {"interior node without keys", [&](std::string& b) { putLe(b, root_ + 2, 0, 2); }},
      {"free list into a tag", [&](std::string& b) { putLe(b, 4, leaf_); }},
      {"leaf page of 0xFF", [&](std::string& b) { std::fill_n(b.begin() + leaf_, 512, '\xff'); }},
      {"bag cut in half", [&](std::string& b) { b.resize(b.size() / 2 / 512 * 512); }},
      {"no tags at all (a rebuild killed early)", [&](std::string& b) { b = empty_bag_; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good_;
    c.damage(bytes);
    writeFile(home_ / "FORUM.CDX", bytes);
    const auto before = snapshot();
    EXPECT_EQ(run({"info", "FORUM.DBF"}), 0) << err_.str();
    EXPECT_EQ(run({"check", "FORUM.DBF"}), 1) << out_.str();
    EXPECT_EQ(run({"dump", "FORUM.DBF"}), 0) << err_.str();
    EXPECT_EQ(lines(), kPosts);
    // Through the damaged tag a dump may either succeed fully or fail and name the bag or the tag;
    // a partial dump fails the line count.
    if (run({"dump", "FORUM.DBF", "--tag", "MSGDATE"}) == 0)
      EXPECT_EQ(lines(), kPosts);
    else  // the bag, or the tag it lacks, named
      EXPECT_TRUE(err_.str().find("FORUM.CDX") != std::string::npos || err_.str().find("MSGDATE") != std::string::npos)
          << err_.str();
    EXPECT_TRUE(snapshot() == before) << "a read-only command wrote a file";

    // Reindex must mend every case, so check passes and reports all 5 tags afterwards.
    EXPECT_EQ(run({"reindex", "FORUM.DBF"}), 0) << err_.str();
    EXPECT_NE(out_.str().find("5 tags rebuilt from 1200 records"), std::string::npos) << out_.str();
    EXPECT_EQ(run({"check", "FORUM.DBF"}), 0) << out_.str();
    EXPECT_EQ(out_.str(), "5 tags match 1200 records\n");
  }
}

// The post table's tags are known from its schema, so reindex can build a bag that is missing
// altogether.
TEST_F(CliDbfRepair, ReindexBuildsTheTagsOfAPostTableWhoseBagIsGone) {
  fs::remove(home_ / "FORUM.CDX");
  EXPECT_EQ(run({"check", "FORUM.DBF"}), 1);
  EXPECT_NE(out_.str().find("no index bag"), std::string::npos) << out_.str();
  ASSERT_EQ(run({"reindex", "FORUM.DBF"}), 0) << err_.str();
  EXPECT_EQ(run({"check", "FORUM.DBF"}), 0) << out_.str();
  EXPECT_EQ(out_.str(), "5 tags match 1200 records\n");
  // Another table without a bag has nothing to build from.
  fs::remove(home_ / "T.CDX");
  EXPECT_EQ(run({"reindex", "T.DBF"}), 1);
  EXPECT_NE(err_.str().find("no index bag"), std::string::npos) << err_.str();
}


TEST_F(CliDbfRepair, ACountBelowTheRecordsIsDamageThatReindexRestoresAfterCheckingThem) {
  const std::string good = readFile(home_ / "FORUM.DBF");
  // Offset 4 of the header holds the record count. 1159 and 0 both undercount the 1200 records in
  // the file.
  for (uint32_t count : {kPosts - 41, 0u}) {
    SCOPED_TRACE("count " + std::to_string(count));
    std::string bytes = good;
    putLe(bytes, 4, count);
    writeFile(home_ / "FORUM.DBF", bytes);
    EXPECT_EQ(run({"check", "FORUM.DBF"}), 1);
    EXPECT_NE(out_.str().find("the header counts " + std::to_string(count) + " records but the file holds 1200"),
              std::string::npos)
        << out_.str();
    // A writer would append over the records past the count: refused.
    EXPECT_EQ(run({"append", "FORUM.DBF"}, "{\"TOPICNO\": 1}\n"), 1);
    EXPECT_NE(err_.str().find("the count is damaged"), std::string::npos) << err_.str();
    // The refused append must leave the file byte for byte as damaged.
    EXPECT_EQ(readFile(home_ / "FORUM.DBF"), bytes);

    ASSERT_EQ(run({"reindex", "FORUM.DBF"}), 0) << err_.str();
    EXPECT_NE(out_.str().find("record count restored from " + std::to_string(count) + " to 1200"), std::string::npos)
        << out_.str();
    EXPECT_EQ(run({"check", "FORUM.DBF"}), 0) << out_.str();
    ASSERT_EQ(run({"dump", "FORUM.DBF"}), 0);
    EXPECT_EQ(lines(), kPosts);
  }
  // Bytes past the count that are no record are not counted in.
  std::string bytes = good;
  putLe(bytes, 4, kPosts - 3);
  // 260 bytes: 1 flag byte plus the widths of the 14 post fields.
  const size_t record_length = 1 + 6 + 2 + 5 + 8 + 8 + 40 + 1 + 15 + 15 + 65 + 70 + 4 + 10 + 10;
  // With the count at 1197, three records lie past it. Spoiling a byte 2 * 260 before the file's
  // last byte hits the record the expected error names, 1199, so reindex must refuse and write
  // nothing.
  bytes[bytes.size() - 1 - 2 * record_length] = 'X';
  writeFile(home_ / "FORUM.DBF", bytes);
  EXPECT_EQ(run({"reindex", "FORUM.DBF"}), 1);
  EXPECT_NE(err_.str().find("record 1199 past the count does not look like a record"), std::string::npos)
      << err_.str();
  EXPECT_EQ(readFile(home_ / "FORUM.DBF"), bytes);
}

TEST_F(CliDbfRepair, AHeaderLengthThatDoesNotFitTheFieldsIsRefused) {
  std::string bytes = readFile(home_ / "FORUM.DBF");
  const uint32_t length = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  // 32 bytes of header, 32 per field for 14 fields and 1 end byte give 481.
  ASSERT_EQ(length, 32u + 14 * 32 + 1);
  putLe(bytes, 8, length + 1, 2);
  writeFile(home_ / "FORUM.DBF", bytes);
  // Every command, read-only or not, must refuse the header before doing anything, and the file
  // stays unchanged.
  for (const char* command : {"info", "dump", "check", "reindex"}) {
    EXPECT_EQ(run({command, "FORUM.DBF"}), 1) << command;
    EXPECT_NE(err_.str().find("header length 482 does not fit 14 fields (481 expected)"), std::string::npos)
        << command << ": " << err_.str();
  }
  EXPECT_EQ(readFile(home_ / "FORUM.DBF"), bytes);
}

}  // namespace
}  // namespace postkeep::app

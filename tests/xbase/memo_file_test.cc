// Memo blocks: a changed memo keeps its blocks while the text fits in them.
#include <gtest/gtest.h>

#include "table_support.h"
#include "xbase/error.h"
#include "xbase/fpt_format.h"
#include "xbase/table.h"

namespace postkeep::xbase {
namespace {

using testing::readBytes;
using testing::ScratchDir;

TEST(MemoFile, ChangedMemoReusesItsBlocksWhenItFits) {
  ScratchDir dir;
  MemoFile::create(dir / "M.FPT");
  MemoFile memo(dir / "M.FPT", false);
  EXPECT_EQ(memo.nextFree(), 8u);  // 512-byte header = 8 blocks of 64

  uint32_t first = memo.write(0, std::string(10, 'a'));
  EXPECT_EQ(first, 8u);
  uint32_t other = memo.write(0, "neighbour");
  EXPECT_EQ(other, 9u);

  // 8 + 56 bytes fill the one block exactly: stays.
  EXPECT_EQ(memo.write(first, std::string(56, 'b')), first);
  EXPECT_EQ(memo.read(first), std::string(56, 'b'));
  EXPECT_EQ(memo.read(other), "neighbour");

  // 8 + 57 bytes need a second block: moves to the end.
  uint32_t moved = memo.write(first, std::string(57, 'c'));
  EXPECT_EQ(moved, 10u);
  EXPECT_EQ(memo.nextFree(), 12u);
  EXPECT_EQ(memo.read(moved), std::string(57, 'c'));
  EXPECT_EQ(memo.read(other), "neighbour");

  // Shrinking stays in the two blocks it has now.
  EXPECT_EQ(memo.write(moved, "short"), moved);
  EXPECT_EQ(memo.read(moved), "short");
  EXPECT_EQ(memo.nextFree(), 12u);
  // The stored length is all the file knows of a memo's size: after the
  // shrink it owns one block, and 56 bytes still fit there.
  EXPECT_EQ(memo.write(moved, std::string(56, 'd')), moved);
  EXPECT_EQ(memo.write(moved, ""), 0u);                       // empty text needs no block

  std::string bytes = readBytes(dir / "M.FPT");
  EXPECT_EQ(bytes.size(), 12u * 64u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\x0C\0\0\0\x40", 8));
  EXPECT_EQ(bytes.substr(10 * 64, 8), std::string("\0\0\0\x01\0\0\0\x38", 8));
}

TEST(MemoFile, TableMemoReuseThroughFields) {
  ScratchDir dir;
  Table::create(dir / "T.DBF", {{"ID", 'N', 3, 0}, {"BODY", 'M', 10, 0}});
  auto t = Table::open(dir / "T.DBF", OpenMode::Exclusive);
  ASSERT_TRUE(t->appendBlank());
  t->setString("BODY", "first text");
  t->commit();
  std::string ref = t->getRaw("BODY");
  EXPECT_EQ(ref, "first text");
  auto block_of = [&] {
    std::string dbf = readBytes(dir / "T.DBF");
    return dbf.substr(dbf.size() - 11, 10);
  };
  EXPECT_EQ(block_of(), "         8");
  t->setString("BODY", "second, still one block");
  t->skip(0);
  EXPECT_EQ(block_of(), "         8");
  EXPECT_EQ(t->getRaw("BODY"), "second, still one block");
  t->setString("BODY", std::string(300, 'x'));
  t->skip(0);
  EXPECT_EQ(block_of(), "         9");
  EXPECT_EQ(t->getRaw("BODY"), std::string(300, 'x'));
  t->setString("BODY", "");
  t->skip(0);
  EXPECT_EQ(block_of(), "          ");
  EXPECT_EQ(t->getRaw("BODY"), "");
}

TEST(MemoFile, WalksAndRandomReadsSeeEveryText) {
  ScratchDir dir;
  MemoFile::create(dir / "W.FPT");
  MemoFile memo(dir / "W.FPT", false);
  auto text = [](uint32_t i) { return std::string(1 + (i * 7919) % 9000, static_cast<char>('A' + i % 26)); };
  std::vector<uint32_t> blocks;
  for (uint32_t i = 0; i < 3000; ++i) blocks.push_back(memo.write(0, text(i)));  // about 13 MB
  for (uint32_t i = 0; i < blocks.size(); ++i) ASSERT_EQ(memo.view(blocks[i]), text(i)) << i;
  for (uint32_t i = 0; i < blocks.size(); i += 97) ASSERT_EQ(memo.read(blocks[blocks.size() - 1 - i]), text(blocks.size() - 1 - i));
  // Texts written while a walk goes on are read back as written.
  for (uint32_t i = 0; i < 200; ++i) {
    ASSERT_EQ(memo.view(blocks[i]), text(i));
    blocks[i] = memo.write(blocks[i], text(i + 1));
    ASSERT_EQ(memo.view(blocks[i]), text(i + 1)) << i;
  }
}

TEST(MemoFile, DamagedMemoFilesAreCorrupt) {
  ScratchDir dir;
  MemoFile::create(dir / "M.FPT");
  {
    MemoFile memo(dir / "M.FPT", false);
    memo.write(0, "text");
  }
  std::string good = readBytes(dir / "M.FPT");
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t block;
  };
  std::string huge_length = good;
  huge_length[512 + 4] = '\x7F';
  std::string zero_block_size = good;
  zero_block_size[7] = 0;
  const Case cases[] = {
      {"truncated header", good.substr(0, 100), 8},
      {"block size 0", zero_block_size, 8},
      {"block past the end", good, 50},
      {"block inside the header", good, 3},
      {"length past the end", huge_length, 8},
  };
  for (const Case& c : cases) {
    testing::writeBytes(dir / "X.FPT", c.bytes);
    try {
      MemoFile memo(dir / "X.FPT", false);
      memo.read(c.block);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::Code::Corrupt) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace postkeep::xbase

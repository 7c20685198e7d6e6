// libFuzzer target: a table, its memo file and its index bag made of fuzzer
// bytes are opened, read, navigated in every order and written to; every
// failure must be an xbase::Error.
//
// Input: 4 bytes DBF length, 4 bytes FPT length (little-endian, clamped),
// the DBF bytes, the FPT bytes, and the rest as the CDX.
//
//   fuzz_table --make-seed=DIR   writes a seed input (a small post table
//                                with memos and five tags) into DIR and ends
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "xbase/cursor.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;
using postkeep::xbase::Cursor;
using postkeep::xbase::Error;
using postkeep::xbase::OpenMode;
using postkeep::xbase::RecordView;
using postkeep::xbase::Table;

fs::path scratch() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "fuzz_table_XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    return fs::path(pattern);
  }();
  return dir;
}

void put(const fs::path& p, const uint8_t* data, size_t n) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Reads every field of the current record.
void readRecord(const RecordView& t) {
  for (const auto& f : t.fields()) {
    (void)t.getRaw(f.name);
    if (f.type == 'N') (void)t.getNumber(f.name);
    if (f.type == 'D') (void)t.getDate(f.name);
  }
  (void)t.deleted();
}

// Walks forwards and backwards in the current order (bounded, so that a
// damaged index that loops shows as slowness rather than a hang).
void walk(Table& t) {
  int steps = 0;
  for (t.goTop(); !t.eof() && steps < 5000; t.skip(1), ++steps) readRecord(t);
  steps = 0;
  for (t.goBottom(); !t.eof() && !t.bof() && steps < 5000; t.skip(-1), ++steps) readRecord(t);
  (void)t.countVisible();
}

// A cursor in a tag: backwards from the end, then the tag's record numbers
// from the index alone (both bounded as above).
void walkCursor(Table& t, const std::string& tag) {
  Cursor c(t);
  c.setOrder(tag);
  int steps = 0;
  for (c.goBottom(); !c.eof() && !c.bof() && steps < 5000; c.skip(-1), ++steps) readRecord(c);
  std::vector<uint32_t> keys;
  c.startKeyWalk(Cursor::KeyWalk::FromTop);
  while (keys.size() < 20000 && c.nextKeys(keys, 1000) == 1000) {
  }
}

void exercise(const fs::path& dbf) {
  auto t = Table::open(dbf, OpenMode::Exclusive);
  walk(*t);
  for (const auto& tag : t->tags()) {
    try {
      t->setOrder(tag.name);
      walk(*t);
      walkCursor(*t, tag.name);
      t->seek("0");
      t->seek(std::string(tag.key_length, ' '));
      if (!t->eof()) readRecord(*t);
    } catch (const Error&) {
    }
  }
  try {
    (void)t->checkIndex();
  } catch (const Error&) {
  }
  t->setOrder("");
  // Writes: change the first record, append one, delete it.
  t->goTop();
  if (!t->eof()) {
    for (const auto& f : t->fields()) {
      if (f.type == 'C' || f.type == 'M') t->setString(f.name, "fuzz \xC3\xA9 text");
      if (f.type == 'N') t->setNumber(f.name, 42);
    }
    t->commit();
  }
  if (t->appendBlank()) {
    for (const auto& f : t->fields())
      if (f.type == 'M') t->setString(f.name, std::string(300, 'm'));
    t->deleteRecord();
    t->commit();
  }
  t->close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (a.rfind("--make-seed=", 0) != 0) continue;
    fs::path out_dir = a.substr(12);
    fs::path dir = scratch() / "seed";
    fs::create_directories(dir);
    Table::create(dir / "T.DBF", {{"TOPICNO", 'N', 6, 0}, {"TDATE", 'D', 8, 0}, {"TTIME", 'C', 8, 0},
                                  {"AUTHOR", 'C', 12, 0}, {"FLAG", 'L', 1, 0}, {"BODY", 'M', 10, 0}});
    auto t = Table::open(dir / "T.DBF", OpenMode::Exclusive);
    for (int r = 0; r < 12; ++r) {
      t->appendBlank();
      t->setNumber("TOPICNO", r * 37 % 11);
      t->setString("TDATE", r % 4 ? "20240102" : "");
      t->setString("TTIME", "1" + std::to_string(r % 10) + ":00:00");
      t->setString("AUTHOR", "user" + std::to_string(r % 5));
      t->setString("BODY", std::string(static_cast<size_t>(r * 13), 'a' + r));
      if (r == 3) t->deleteRecord();
    }
    t->createTag("AUTHOR", "AUTHOR");
    t->createTag("TOPIC", "TOPICNO", true);
    t->createTag("DUPECHECK", "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME");
    t->close();
    auto bytes = [](const fs::path& p) {
      std::ifstream in(p, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string dbf = bytes(dir / "T.DBF"), fpt = bytes(dir / "T.FPT"), cdx = bytes(dir / "T.CDX");
    std::string input(8, '\0');
    for (int k = 0; k < 4; ++k) {
      input[static_cast<size_t>(k)] = static_cast<char>(dbf.size() >> (8 * k));
      input[static_cast<size_t>(4 + k)] = static_cast<char>(fpt.size() >> (8 * k));
    }
    input += dbf + fpt + cdx;
    fs::create_directories(out_dir);
    std::ofstream(out_dir / "seed_post_table", std::ios::binary) << input;
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  size_t dbf_len = std::min<size_t>(le32(data), size - 8);
  size_t fpt_len = std::min<size_t>(le32(data + 4), size - 8 - dbf_len);
  const uint8_t* p = data + 8;
  fs::path dir = scratch();
  put(dir / "T.DBF", p, dbf_len);
  put(dir / "T.FPT", p + dbf_len, fpt_len);
  size_t cdx_len = size - 8 - dbf_len - fpt_len;
  fs::path cdx = dir / "T.CDX";
  if (cdx_len > 0) {
    put(cdx, p + dbf_len + fpt_len, cdx_len);
  } else {
    std::error_code ec;
    fs::remove(cdx, ec);
  }
  try {
    exercise(dir / "T.DBF");
  } catch (const Error&) {
    // Damaged files are reported, which is all that is asked of them.
  }
  return 0;
}

// The table engine against SQLite on the same 200,000 post-like records:
// appending with five index tags, opening and reading the newest post,
// exact seeks of DUPECHECK keys, and a keyword scan of every BODY and CODE
// (with `grep -c -i` over the memo file as the practical limit).
//
// The BM_Big* benchmarks work on a post table of 1,000,000 generated posts
// (make_forum_table): opening it (trusting its bag, and with the whole-bag
// check every open used to run), the window's screen read through a cursor,
// a key walk of the whole MSGDATE tag, and the quick filter "code or
// attachment" from the newest post back until a screen of 30 rows is found.
//
//   bench_xbase [--records N] [--dir FOLDER] [--forum FOLDER] [--forum-posts N]
//               [benchmark options]
//
// The files stay in FOLDER (default: a folder under /tmp removed at the end).
// The big table is taken from --forum when it holds one, else made there
// (default: FOLDER/forum) with --forum-posts posts (default 1,000,000).
// The memory of an open table is measured in a child process of its own
// (--rss-probe), so the generated records of this process do not count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tools/forum_table_maker.h"
#include "xbase/cursor.h"
#include "xbase/table.h"
#include "xbase/text.h"

// Each benchmark works on records that makePost derives from their index alone, so the SQLite
// runs, the table engine runs and seekKeys all see the same posts without storing them. The append
// benchmarks write FORUM.DBF/FPT/CDX and forum.sqlite into g_dir, and the open, seek, scan and
// memory benchmarks read those files, so they rely on the registration order at the bottom, which
// runs the appends first. The big table is built or found once per process through bigTable. main
// takes its own flags out of argv, keeps the rest for the benchmark library and, when run as
// `--rss-probe DIR`, does only the probe.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using postkeep::xbase::containsNoCase;
using postkeep::xbase::Cursor;
using postkeep::xbase::Date;
using postkeep::xbase::OpenMode;
using postkeep::xbase::OpenOptions;
using postkeep::xbase::RecordView;
using postkeep::xbase::Table;

// Sets the size of the 200k table; the appends loop over record indexes 0 to g_records-1, and
// seekKeys draws from that same range.
uint32_t g_records = 200000;
fs::path g_dir;
fs::path g_forum;
uint32_t g_forum_posts = 1000000;
// Set only when main made g_dir with mkdtemp, so a folder the user named with --dir is never
// removed.
bool g_remove_dir = false;
const char* kKeyword = "QuErYwOrD";  // mixed case on purpose: the scan ignores case

// --- the records ----------------------------------------------------------

struct Post {
  int topicno;
  int noofmsg;
  Date tdate;
  std::string ttime;
  std::string author;
  std::string topic;
  std::string link;
  std::string code;
  std::string body;
};

// A pool of word text that bodies are cut from.
const std::string& corpus() {
  // Built on the first call and kept for the process: at least 4 MiB of words with a fixed seed,
  // so every run cuts the same bodies from it.
  static const std::string text = [] {
    static const char* words[] = {"the",    "table",  "index", "forum",  "post",  "harbour", "clipper", "memo",
                                  "field",  "record", "print", "window", "error", "string",  "array",   "return",
                                  "local",  "static", "while", "endif",  "value", "thanks",  "example", "please",
                                  "report", "browse", "seek",  "skip",   "lock",  "append",  "version", "compile"};
    std::mt19937 rng(7);
    std::string out;
    out.reserve(4 << 20);
    int column = 0;
    while (out.size() < (4u << 20)) {
      // About one body in eighty carries the keyword.
      std::string w = rng() % 30000 == 0 ? "queryword" : words[rng() % std::size(words)];
      // One word in five gets a capital first letter, so an exact-case search would miss matches
      // that the case-free scans count.
      if (rng() % 5 == 0) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
      out += w;
      column += static_cast<int>(w.size()) + 1;
      // Breaks a line with CRLF once the running column passes 72, so bodies look like wrapped
      // text and grep sees many short lines.
      if (column > 72) {
        out += "\r\n";
        column = 0;
      } else {
        out += ' ';
      }
    }
    return out;
  }();
  return text;
}

Post makePost(uint32_t i) {
  // The unsigned product wraps modulo 2^32, giving each index its own fixed seed; makePost(i)
  // therefore returns the same post every time it is called.
  std::mt19937 rng(i * 2654435761u + 1);
  Post p;
  p.topicno = static_cast<int>(i / 8 + 1);
  p.noofmsg = static_cast<int>(i % 8 + 1);
  int day = static_cast<int>(i / 60);  // sixty posts a day
  // Months of 28 days and years of 336 keep every date valid. Example: i=20000 gives day 333, so
  // year 2005, month 1+11=12, day 1+25=26. Dates never decrease as i grows.
  p.tdate = Date::fromYmd(2005 + day / 336, 1 + day / 28 % 12, 1 + day % 28);
  // Slot i%60 starts at 1400 s steps and adds under 1000 s, so the largest value is
  // 59*1400+999=83599, inside one day. Times also rise strictly within a day, so MSGDATE order is
  // append order and no two posts share a DUPECHECK key.
  int sec = static_cast<int>((i % 60) * 1400 + rng() % 1000);
  char t[9];
  std::snprintf(t, sizeof t, "%02d:%02d:%02d", sec / 3600, sec / 60 % 60, sec % 60);
  p.ttime = t;
  p.author = "user" + std::to_string(rng() % 500);
  p.topic = (p.noofmsg > 1 ? "Re: topic " : "Topic ") + std::to_string(p.topicno);
  p.link = "https://forum.example.org/viewtopic.php?t=" + std::to_string(p.topicno);
  const std::string& c = corpus();
  // Bodies run from 1024 to 4095 bytes. The corpus is at least 4 MiB, so the start offset below
  // always leaves room for len.
  size_t len = 1024 + rng() % 3072;
  p.body = c.substr(rng() % (c.size() - len), len);
  // Roughly one post in ten gets a CODE memo of 200 to 1999 bytes; the rest leave it empty.
  if (rng() % 10 == 0) p.code = c.substr(rng() % (c.size() - 2000), 200 + rng() % 1800);
  return p;
}

// Builds the same text as the DUPECHECK tag expression, so table seeks can use it directly.
// BM_SeekSqlite splits it at offsets 5 and 13, so it relies on a five-character topic part and an
// eight-character dtos.
std::string dupecheck(const Post& p) {
  char n[16];
  std::snprintf(n, sizeof n, "%05d", p.topicno);
  // Keeps the topic part five characters wide when the number needs more digits; with 200,000
  // records topicno stays at or below 25000.
  std::string key = p.topicno > 99999 ? "*****" : n;
  return key + p.tdate.dtos() + p.ttime;
}

fs::path dbfPath() { return g_dir / "FORUM.DBF"; }
fs::path sqlitePath() { return g_dir / "forum.sqlite"; }

// --- the table engine -------------------------------------------------------

void appendXbase() {
  // Removes the three files first, so create starts from nothing and an earlier run's records or
  // tags cannot remain.
  for (const char* ext : {".DBF", ".FPT", ".CDX"}) fs::remove(g_dir / (std::string("FORUM") + ext));
  Table::create(dbfPath(), {{"TOPICNO", 'N', 6, 0}, {"FORUM", 'N', 2, 0}, {"NOOFMSG", 'N', 5, 0},
                            {"TDATE", 'D', 8, 0}, {"TTIME", 'C', 8, 0}, {"AUTHOR", 'C', 40, 0},
                            {"LIKE", 'N', 1, 0}, {"INFO1", 'C', 15, 0}, {"INFO2", 'C', 15, 0},
                            {"TOPIC", 'C', 65, 0}, {"LINK", 'C', 70, 0}, {"CODLINES", 'N', 4, 0},
                            {"CODE", 'M', 10, 0}, {"BODY", 'M', 10, 0}});
  auto t = Table::open(dbfPath(), OpenMode::Exclusive, "FORUM");
  // Tags are made before any record exists, so every append below also keeps all five indexes up
  // to date, as the SQLite run does with its indexes.
  t->createTag("FORUM", "FORUM");
  t->createTag("AUTHOR", "AUTHOR");
  t->createTag("TOPIC", "TOPIC", true);
  t->createTag("DUPECHECK", "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME");
  t->createTag("MSGDATE", "DTOS(TDATE)+TTIME");
  for (uint32_t i = 0; i < g_records; ++i) {
    Post p = makePost(i);
    t->appendBlank();
    t->setNumber("TOPICNO", p.topicno);
    t->setNumber("FORUM", 0);
    t->setNumber("NOOFMSG", p.noofmsg);
    t->setDate("TDATE", p.tdate);
    t->setString("TTIME", p.ttime);
    t->setString("AUTHOR", p.author);
    t->setString("TOPIC", p.topic);
    t->setString("LINK", p.link);
    t->setString("CODE", p.code);
    t->setString("BODY", p.body);
    // Commits every tenth record, matching the ten-row transactions in BM_AppendSqlite.
    if (i % 10 == 9) t->commit();
  }
  t->close();
}

void BM_AppendXbase(benchmark::State& state) {
  for (auto _ : state) appendXbase();
  // kIsRate divides the record count by the measured time; with Iterations(1) that is records per
  // second of the one build.
  state.counters["records/s"] = benchmark::Counter(g_records, benchmark::Counter::kIsRate);
  state.counters["fpt_MB"] = static_cast<double>(fs::file_size(g_dir / "FORUM.FPT")) / 1e6;
}

void BM_OpenNewestXbase(benchmark::State& state) {
  for (auto _ : state) {
    // Opened inside the loop, so the timing includes the open itself. With the MSGDATE order,
    // goBottom reaches the newest post, which is also the last one appended.
    auto t = Table::open(dbfPath(), OpenMode::Exclusive, "FORUM");
    t->setOrder("MSGDATE");
    t->goBottom();
    benchmark::DoNotOptimize(t->getRaw("BODY"));
  }
}

std::vector<std::string> seekKeys() {
  std::mt19937 rng(99);
  std::vector<std::string> keys;
  // A fixed seed gives both engines the same 10000 keys. Every key comes from an existing record,
  // and keys may repeat.
  for (int i = 0; i < 10000; ++i) keys.push_back(dupecheck(makePost(rng() % g_records)));
  return keys;
}

void BM_SeekXbase(benchmark::State& state) {
  std::vector<std::string> keys = seekKeys();
  auto t = Table::open(dbfPath(), OpenMode::Exclusive, "FORUM");
  t->setOrder("DUPECHECK");
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& k : keys) {
      if (t->seek(k)) ++found;
      benchmark::DoNotOptimize(t->getRaw("AUTHOR"));
    }
  }
  // Every key exists, so each iteration must find exactly 10000; anything less marks the run as
  // failed instead of reporting a faster, wrong number.
  if (found != static_cast<int64_t>(state.iterations()) * 10000) state.SkipWithError("a seek missed");
  state.counters["seeks/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                                                 benchmark::Counter::kIsRate);
}

void BM_ScanXbase(benchmark::State& state) {
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    // The table is reopened in every iteration, so the open is part of each scan. hits keeps only
    // the last iteration's count.
    auto t = Table::open(dbfPath(), OpenMode::Exclusive, "FORUM");
    for (t->goTop(); !t->eof(); t->skip(1))
      if (containsNoCase(t->view("BODY"), kKeyword) || containsNoCase(t->view("CODE"), kKeyword)) ++hits;
  }
  state.counters["hits"] = static_cast<double>(hits);
  // kIsIterationInvariantRate multiplies the FPT size by the iteration count before dividing by
  // time, giving memo megabytes scanned per second.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(fs::file_size(g_dir / "FORUM.FPT")) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// grep -c counts matching lines, not records, so its count is not meant to equal the engine's
// hits. LC_ALL=C folds case byte by byte, and -a reads the memo file as text.
void BM_ScanGrep(benchmark::State& state) {
  // Not to /dev/null: GNU grep stops at the first match when it sees that.
  std::string cmd = "LC_ALL=C grep -c -i -a '" + std::string(kKeyword) + "' '" + (g_dir / "FORUM.FPT").string() +
                    "' > '" + (g_dir / "grep.out").string() + "'";
  // std::system returns -1 only when no shell could be started. grep's own exit code, such as 1
  // for no match, does not fail the run.
  for (auto _ : state)
    if (std::system(cmd.c_str()) == -1) state.SkipWithError("grep did not run");
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(fs::file_size(g_dir / "FORUM.FPT")) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// The peak memory of a process that opens the 200k table, reads the newest
// post, seeks and walks every record.
void BM_OpenTableMaxRss(benchmark::State& state) {
  double kb = 0;
  for (auto _ : state) {
    // Runs the probe from this same binary, read from /proc/self/exe, so the memory of the posts
    // generated in this process does not count.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string dir = g_dir.string();
    std::vector<char*> argv = {self.data(), const_cast<char*>("--rss-probe"), dir.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start the probe");
      return;
    }
    int status = 0;
    struct rusage ru {};
    // wait4 fills ru with the child's own usage. On Linux ru_maxrss is in kilobytes, so dividing
    // by 1024 at the end gives megabytes.
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the probe failed");
    kb = static_cast<double>(ru.ru_maxrss);
  }
  state.counters["maxrss_MB"] = kb / 1024;
}

int rssProbe(const char* dir) {
  auto t = Table::open(fs::path(dir) / "FORUM.DBF", OpenMode::Exclusive, "FORUM");
  t->setOrder("MSGDATE");
  t->goBottom();
  std::string body = t->getRaw("BODY");
  t->setOrder("DUPECHECK");
  // Looks up a five-character prefix of a DUPECHECK key; the result is not checked, only the
  // memory it uses.
  t->seek("00001");
  // The empty order walks records in file order, reading every BODY memo once.
  t->setOrder("");
  uint64_t bytes = 0;
  for (t->goTop(); !t->eof(); t->skip(1)) bytes += t->getRaw("BODY").size();
  // Exits with 1 when no body bytes were read, so an empty or unreadable table shows as a failed
  // probe.
  return bytes > 0 ? 0 : 1;
}

// --- the big post table ------------------------------------------------------

const fs::path& bigTable() {
  // Built once on the first call. A FORUM.DBF already in the folder is used as it stands; only its
  // absence makes makeForumTable generate g_forum_posts posts.
  static const fs::path dbf = [] {
    fs::path folder = g_forum.empty() ? g_dir / "forum" : g_forum;
    if (!fs::exists(folder / "FORUM.DBF")) {
      postkeep::tools::ForumTableOptions options;
      options.posts = g_forum_posts;
      auto report = postkeep::tools::makeForumTable(folder, options);
      std::cerr << "made " << options.posts << " posts in " << folder.string() << ": append "
                << report.append_seconds << " s, index " << report.index_seconds << " s\n";
    }
    return folder / "FORUM.DBF";
  }();
  return dbf;
}

OpenOptions openOptions(const benchmark::State& state) {
  OpenOptions options;
  // Arg 0 leaves check_whole_index false, so the open trusts the bag; any other Arg makes the open
  // walk and check the whole bag.
  options.check_whole_index = state.range(0) != 0;
  return options;
}

// Arg 0: the bag trusted (its stamp matches); 1: the whole bag walked and
// checked, as every open did before.
void BM_BigOpen(benchmark::State& state) {
  for (auto _ : state) {
    auto t = Table::open(bigTable(), OpenMode::Exclusive, "FORUM", openOptions(state));
    benchmark::DoNotOptimize(t->recCount());
  }
  state.SetLabel(state.range(0) ? "whole bag checked" : "bag trusted");
}

// As a forum switch opens the post table: open, the bag attached again,
// MSGDATE, the newest post with its body.
void BM_BigOpenForum(benchmark::State& state) {
  for (auto _ : state) {
    auto t = Table::open(bigTable(), OpenMode::Exclusive, "FORUM", openOptions(state));
    // replace_extension works on a copy, so the path bigTable keeps is not changed. The bag beside
    // the DBF is attached again, as a forum switch does.
    t->setIndex(fs::path(bigTable()).replace_extension(".CDX"));
    t->setOrder("MSGDATE");
    t->goBottom();
    benchmark::DoNotOptimize(t->getRaw("BODY"));
  }
  state.SetLabel(state.range(0) ? "whole bag checked" : "bag trusted");
}

// The grid's columns of one row.
size_t readRow(const RecordView& r) {
  // Adds up the sizes of the four grid columns, so the reads are kept and a row counts as read
  // when the sum is above zero.
  return r.view("AUTHOR").size() + r.view("TOPIC").size() + r.view("TDATE").size() + r.view("TTIME").size();
}

// A screen of the grid: the newest post and the 29 before it in MSGDATE.
void BM_BigCursorScreen(benchmark::State& state) {
  auto t = Table::open(bigTable(), OpenMode::Exclusive, "FORUM");
  Cursor c(*t);
  c.setOrder("MSGDATE");
  for (auto _ : state) {
    size_t bytes = 0;
    c.goBottom();
    // Goes back from the newest key for at most 30 rows; a table with fewer posts stops at bof.
    for (int row = 0; row < 30 && !c.bof(); ++row, c.skip(-1)) bytes += readRow(c);
    benchmark::DoNotOptimize(bytes);
  }
}

// Every record number of MSGDATE in key order, in slices of Arg numbers.
void BM_BigKeyWalk(benchmark::State& state) {
  auto t = Table::open(bigTable(), OpenMode::Exclusive, "FORUM");
  Cursor c(*t);
  c.setOrder("MSGDATE");
  const size_t slice = static_cast<size_t>(state.range(0));
  std::vector<uint32_t> out;
  out.reserve(t->recCount());
  for (auto _ : state) {
    out.clear();
    // nextKeys appends up to slice record numbers to out and returns how many it added. A short
    // slice ends the loop, so a total that is an exact multiple of slice costs one more call that
    // returns 0.
    c.startKeyWalk(Cursor::KeyWalk::FromTop);
    while (c.nextKeys(out, slice) == slice) {
    }
    // The walk must yield one number per record. The keys/s counter uses out.size() from the last
    // iteration.
    if (out.size() != t->recCount()) state.SkipWithError("the walk missed keys");
  }
  state.counters["keys/s"] =
      benchmark::Counter(static_cast<double>(out.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// The quick filter "C or A": code (CODE not empty) or an attachment (INFO2
// not empty), from the newest post back until 30 rows are found.
void BM_BigCursorFilterScreen(benchmark::State& state) {
  auto t = Table::open(bigTable(), OpenMode::Exclusive, "FORUM");
  Cursor c(*t);
  c.setOrder("MSGDATE");
  uint64_t tested = 0;
  c.setFilter(
      [&](const RecordView& r) {
        // tested counts every record the filter looks at, including those it rejects, so
        // records_tested shows the work needed to find the 30 rows.
        ++tested;
        // A field counts as blank when it holds nothing but spaces, tabs, CR or LF, which includes
        // padded character fields.
        auto blank = [](std::string_view v) { return v.find_first_not_of(" \t\r\n") == std::string_view::npos; };
        return !blank(r.view("CODE")) || !blank(r.view("INFO2"));
      },
      "!Empty(CODE) .OR. !Empty(INFO2)");
  int found = 0;
  for (auto _ : state) {
    tested = 0;
    found = 0;
    // Stops after 30 rows or at either end. found and tested are reset per iteration, so the
    // counters report the last pass.
    for (c.goBottom(); !c.eof() && !c.bof() && found < 30; c.skip(-1)) found += readRow(c) > 0;
  }
  state.counters["rows"] = found;
  state.counters["records_tested"] = static_cast<double>(tested);
}

// --- SQLite -----------------------------------------------------------------

void check(int rc, sqlite3* db, const char* what) {
  // SQLITE_DONE and SQLITE_ROW are also step results that mean success. Any other code prints
  // SQLite's message and ends the whole process.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::cerr << what << ": " << sqlite3_errmsg(db) << "\n";
    std::exit(1);
  }
}

sqlite3* openSqlite() {
  sqlite3* db = nullptr;
  check(sqlite3_open(sqlitePath().c_str(), &db), db, "open");
  // WAL with synchronous off leaves out fsync waits on each commit.
  check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr), db, "pragma");
  return db;
}

void BM_AppendSqlite(benchmark::State& state) {
  for (auto _ : state) {
    // Removes the database with its WAL and shared-memory files, so each build starts empty.
    for (const char* ext : {"", "-wal", "-shm"}) fs::remove(sqlitePath().string() + ext);
    sqlite3* db = openSqlite();
    check(sqlite3_exec(db,
                       "CREATE TABLE forum(topicno INTEGER, forum INTEGER, noofmsg INTEGER, tdate TEXT, ttime TEXT,"
                       " author TEXT, like INTEGER, info1 TEXT, info2 TEXT, topic TEXT, link TEXT, codlines INTEGER,"
                       " code TEXT, body TEXT);"
                       "CREATE INDEX forum_forum ON forum(forum);"
                       "CREATE INDEX forum_author ON forum(author);"
                       "CREATE INDEX forum_topic ON forum(topic);"
                       "CREATE INDEX forum_dupecheck ON forum(topicno, tdate, ttime);"
                       "CREATE INDEX forum_msgdate ON forum(tdate, ttime);",
                       nullptr, nullptr, nullptr),
          db, "schema");
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO forum VALUES(?1, 0, ?2, ?3, ?4, ?5, 0, '', '', ?6, ?7, 0, ?8, ?9)", -1,
                             &ins, nullptr),
          db, "prepare");
    for (uint32_t i = 0; i < g_records; ++i) {
      if (i % 10 == 0) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      Post p = makePost(i);
      std::string date = p.tdate.dtos();
      sqlite3_bind_int(ins, 1, p.topicno);
      sqlite3_bind_int(ins, 2, p.noofmsg);
      // SQLITE_TRANSIENT makes SQLite copy the text, because date and p's strings are destroyed at
      // the end of each loop pass.
      sqlite3_bind_text(ins, 3, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 4, p.ttime.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 5, p.author.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 6, p.topic.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 7, p.link.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 8, p.code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 9, p.body.c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(ins), db, "insert");
      // Reset lets the prepared insert run again with the next bindings.
      sqlite3_reset(ins);
      if (i % 10 == 9 || i + 1 == g_records) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
  }
  state.counters["records/s"] = benchmark::Counter(g_records, benchmark::Counter::kIsRate);
}

void BM_OpenNewestSqlite(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = openSqlite();
    sqlite3_stmt* q = nullptr;
    // Dates are stored as YYYYMMDD text, so sorting by tdate then ttime in descending order puts
    // the newest post first, as MSGDATE does.
    check(sqlite3_prepare_v2(db, "SELECT body FROM forum ORDER BY tdate DESC, ttime DESC LIMIT 1", -1, &q, nullptr),
          db, "prepare");
    check(sqlite3_step(q), db, "newest");
    benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))));
    sqlite3_finalize(q);
    sqlite3_close(db);
  }
}

void BM_SeekSqlite(benchmark::State& state) {
  std::vector<std::string> keys = seekKeys();
  sqlite3* db = openSqlite();
  sqlite3_stmt* q = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT author FROM forum WHERE topicno = ?1 AND tdate = ?2 AND ttime = ?3 LIMIT 1",
                           -1, &q, nullptr),
        db, "prepare");
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& k : keys) {
      // Splits a key like "0000320051226" followed by the time: atoi of "00003" gives topicno 3,
      // the date is the 8 bytes from offset 5, and the time the 8 bytes from offset 13.
      sqlite3_bind_int(q, 1, std::atoi(k.substr(0, 5).c_str()));
      // SQLITE_STATIC avoids a copy; the key strings outlive the step because keys lives until the
      // benchmark returns.
      sqlite3_bind_text(q, 2, k.c_str() + 5, 8, SQLITE_STATIC);
      sqlite3_bind_text(q, 3, k.c_str() + 13, 8, SQLITE_STATIC);
      if (sqlite3_step(q) == SQLITE_ROW) {
        ++found;
        benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))));
      }
      sqlite3_reset(q);
    }
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
  if (found != static_cast<int64_t>(state.iterations()) * 10000) state.SkipWithError("a seek missed");
  state.counters["seeks/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                                                 benchmark::Counter::kIsRate);
}

void BM_ScanSqlite(benchmark::State& state) {
  int64_t hits = 0;
  for (auto _ : state) {
    sqlite3* db = openSqlite();
    sqlite3_stmt* q = nullptr;
    // SQLite's LIKE ignores ASCII case, so the mixed-case keyword matches the same words as the
    // engine's scan. The keyword is placed directly into the SQL text.
    std::string sql = "SELECT count(*) FROM forum WHERE body LIKE '%" + std::string(kKeyword) + "%' OR code LIKE '%" +
                      kKeyword + "%'";
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), db, "prepare");
    check(sqlite3_step(q), db, "scan");
    hits = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    sqlite3_close(db);
  }
  state.counters["hits"] = static_cast<double>(hits);
}

}  // namespace

// Runs in the order registered, so the two appends create the files that every later 200k
// benchmark reads. Iterations(1) builds each store once.
BENCHMARK(BM_AppendXbase)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AppendSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpenNewestXbase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenNewestSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeekXbase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanXbase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScanGrep)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScanSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenTableMaxRss)->Unit(benchmark::kMillisecond)->Iterations(1);
// Arg 0 trusts the bag and Arg 1 checks the whole bag; openOptions reads this value.
BENCHMARK(BM_BigOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigOpenForum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigCursorScreen)->Unit(benchmark::kMicrosecond);
// Slices of 4096 record numbers against slices of 1,048,576; the larger slice takes a million-post
// walk in one call.
BENCHMARK(BM_BigKeyWalk)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigCursorFilterScreen)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // The probe form must be exactly `--rss-probe DIR`. An exception becomes exit code 1, which
  // BM_OpenTableMaxRss reports as a failed probe.
  if (argc == 3 && std::string(argv[1]) == "--rss-probe") {
    try {
      return rssProbe(argv[2]);
    } catch (const std::exception& e) {
      std::cerr << "rss probe: " << e.what() << "\n";
      return 1;
    }
  }
  std::vector<char*> rest;
  // Starts at 0, so argv[0] is kept in rest, where benchmark::Initialize expects the program name.
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--records" && i + 1 < argc) {
      g_records = static_cast<uint32_t>(std::stoul(argv[++i]));
    } else if (a == "--dir" && i + 1 < argc) {
      g_dir = argv[++i];
    } else if (a == "--forum" && i + 1 < argc) {
      g_forum = argv[++i];
    } else if (a == "--forum-posts" && i + 1 < argc) {
      g_forum_posts = static_cast<uint32_t>(std::stoul(argv[++i]));
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (g_dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "bench_xbase_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; on failure the program ends before any benchmark runs.
    if (!mkdtemp(pattern.data())) return 1;
    g_dir = pattern;
    g_remove_dir = true;
  }
  fs::create_directories(g_dir);
  int n = static_cast<int>(rest.size());
  // The benchmark library gets only the arguments not taken above, and an argument it does not
  // know ends the program with 1.
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Removes a folder made by mkdtemp, including the big table's default forum subfolder.
  if (g_remove_dir) fs::remove_all(g_dir);
  return 0;
}

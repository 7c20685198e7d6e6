// Behaviour across processes: locks seen by a second process, and tables left
// by a writer killed at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>

#include "table_support.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace postkeep::xbase {
namespace {

using testing::ScratchDir;

// Runs fn in a child process; returns its exit code (fn's result, 99 for an
// exception, 98 for anything else).
int inChild(const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 98;
    try {
      code = fn();
    } catch (...) {
      code = 99;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 97;
}

// 0 when opening throws Error(Busy), 1 when it opens, 2 for another error.
int tryOpen(const std::filesystem::path& p, OpenMode mode) {
  try {
    Table::open(p, mode);
    return 1;
  } catch (const Error& e) {
    return e.code() == Error::Code::Busy ? 0 : 2;
  }
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Table::create(path_, testing::postFields());
    auto t = Table::open(path_, OpenMode::Exclusive);
    for (int i = 1; i <= 3; ++i) {
      t->appendBlank();
      t->setNumber("TOPICNO", i);
    }
    t->close();
  }
  ScratchDir dir_;
  std::filesystem::path path_ = dir_ / "FORUM.DBF";
};

TEST_F(ProcessTest, ExclusiveOpenIsBusyForAnotherProcess) {
  auto t = Table::open(path_, OpenMode::Exclusive);
  EXPECT_EQ(inChild([&] { return tryOpen(path_, OpenMode::Shared); }), 0);
  EXPECT_EQ(inChild([&] { return tryOpen(path_, OpenMode::Exclusive); }), 0);
  EXPECT_EQ(inChild([&] {
              try {
                Table::create(path_, testing::postFields());
                return 1;
              } catch (const Error& e) {
                return e.code() == Error::Code::Busy ? 0 : 2;
              }
            }),
            0);
  t->close();
  EXPECT_EQ(inChild([&] { return tryOpen(path_, OpenMode::Exclusive); }), 1);
}

TEST_F(ProcessTest, SharedOpenersShareButExcludeExclusive) {
  auto t = Table::open(path_, OpenMode::Shared);
  EXPECT_EQ(inChild([&] { return tryOpen(path_, OpenMode::Shared); }), 1);
  EXPECT_EQ(inChild([&] { return tryOpen(path_, OpenMode::Exclusive); }), 0);
}

TEST_F(ProcessTest, RecordLocksAndAppendsAreSeenByTheOtherProcess) {
  auto t = Table::open(path_, OpenMode::Shared);
  ASSERT_TRUE(t->lockRecord(2));
  int code = inChild([&] {
    auto c = Table::open(path_, OpenMode::Shared);
    int bits = 0;
    if (!c->lockRecord(2)) bits |= 1;  // held by the parent
    if (c->lockRecord(3)) bits |= 2;
    if (c->appendBlank()) bits |= 4;
    c->setNumber("TOPICNO", 4);
    c->setString("AUTHOR", "child");
    c->close();
    return bits;
  });
  EXPECT_EQ(code, 7);
  // The parent sees the child's record once it moves.
  t->goBottom();
  EXPECT_EQ(t->recCount(), 4u);
  EXPECT_EQ(t->getString("AUTHOR"), "child");
  // The child's locks died with it; record 3 is free again.
  EXPECT_TRUE(t->lockRecord(3));
  t->unlockAll();
  EXPECT_EQ(inChild([&] { return Table::open(path_, OpenMode::Shared)->lockRecord(2) ? 1 : 0; }), 1);
}

TEST_F(ProcessTest, FailedAppendLeavesNoGap) {
  // A file size limit makes the memo write of one append fail; the next
  // append must take its place, not leave a hole.
  int code = inChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    uintmax_t biggest = std::max(std::filesystem::file_size(path_), std::filesystem::file_size(dir_ / "FORUM.FPT"));
    struct rlimit limit {biggest + 2000, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    auto t = Table::open(path_, OpenMode::Exclusive);
    t->appendBlank();
    t->setNumber("TOPICNO", 98);
    t->setString("BODY", std::string(50000, 'x'));
    try {
      t->commit();
      return 11;
    } catch (const Error& e) {
      if (e.code() != Error::Code::Io) return 12;
    }
    if (!t->eof() || t->recCount() != 3) return 13;
    limit.rlim_cur = RLIM_INFINITY;  // the disk has room again
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 14;
    t->appendBlank();
    t->setNumber("TOPICNO", 99);
    t->setString("BODY", "small");
    t->close();
    return 0;
  });
  ASSERT_EQ(code, 0);
  auto t = Table::open(path_, OpenMode::Exclusive);
  ASSERT_EQ(t->recCount(), 4u);
  t->goTo(4);
  EXPECT_DOUBLE_EQ(t->getNumber("TOPICNO"), 99);
  EXPECT_EQ(t->getRaw("BODY"), "small");
}

// The body a record of the kill test carries: its length and letters depend
// on the record number.
std::string bodyFor(uint32_t r) {
  return std::string(1 + (r * 997) % 4000, static_cast<char>('a' + r % 26)) + "#" + std::to_string(r);
}

// Kills a writer of the given mode at random moments, 25 times; after each
// kill the table holds every record the writer committed, each one whole,
// and at most the one it was writing.
void killWriterRepeatedly(const std::filesystem::path& path, OpenMode mode) {
  std::mt19937 rng(4711);
  uint32_t committed_total = 3;
  for (int round = 0; round < 25; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      try {
        auto t = Table::open(path, mode);
        for (;;) {
          if (!t->appendBlank()) _exit(4);
          uint32_t r = t->recNo();
          t->setNumber("TOPICNO", r);
          t->setString("AUTHOR", "writer " + std::to_string(r));
          t->setString("BODY", bodyFor(r));
          t->setString("CODE", r % 3 ? "" : "code " + std::to_string(r));
          t->commit();
          if (write(fds[1], &r, sizeof r) != sizeof r) _exit(3);
        }
      } catch (...) {
        _exit(2);
      }
    }
    close(fds[1]);
    usleep(1000 + rng() % 40000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    uint32_t r = 0, last = 0;
    while (read(fds[0], &r, sizeof r) == sizeof r) last = r;
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer ended by itself";

    auto t = Table::open(path, OpenMode::Exclusive);
    uint32_t count = t->recCount();
    ASSERT_GE(count, std::max(last, committed_total)) << "round " << round << ": a committed record is missing";
    if (last > 0) {
      ASSERT_LE(count, last + 1) << "round " << round;
    }
    for (uint32_t n = committed_total + 1; n <= count; ++n) {
      t->goTo(n);
      ASSERT_DOUBLE_EQ(t->getNumber("TOPICNO"), n) << "round " << round << " record " << n << " is not whole";
      ASSERT_EQ(t->getString("AUTHOR"), "writer " + std::to_string(n));
      ASSERT_EQ(t->getRaw("BODY"), bodyFor(n)) << "round " << round << " record " << n;
      ASSERT_EQ(t->getRaw("CODE"), n % 3 ? "" : "code " + std::to_string(n));
    }
    committed_total = count;
    t->close();
  }
  EXPECT_GT(committed_total, 3u + 25u);
}

TEST_F(ProcessTest, WriterKilledAtAnyMomentLeavesAReadableTable) {
  killWriterRepeatedly(path_, OpenMode::Exclusive);
}

TEST_F(ProcessTest, SharedWriterKilledAtAnyMomentLeavesNoBlankRecord) {
  killWriterRepeatedly(path_, OpenMode::Shared);
}

TEST_F(ProcessTest, AReaderBesideAWriterSeesAConsistentTableOrABusyOne) {
  {
    auto t = Table::open(path_, OpenMode::Exclusive);
    t->rebuildIndex({{"DUPECHECK", "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME", false, 0},
                     {"AUTHOR", "AUTHOR", false, 0}});
  }
  pid_t writer = fork();
  if (writer == 0) {
    try {
      auto t = Table::open(path_, OpenMode::Shared);
      for (uint32_t i = 0;; ++i) {
        if (!t->appendBlank()) continue;
        const uint32_t r = t->recNo();
        t->setNumber("TOPICNO", r);
        t->setString("AUTHOR", "writer " + std::to_string(r % 50));
        t->setString("BODY", bodyFor(r));
        t->commit();
        if (i % 7 == 0 && t->lockRecord(r)) {  // a change in place now and then
          t->setString("BODY", bodyFor(r) + " changed");
          t->unlockRecord(r);
        }
      }
    } catch (...) {
      _exit(2);
    }
  }
  OpenOptions reader;  // as dbf dump and dbf check open
  reader.read_only = true;
  reader.rebuild_stale_index = false;
  int reads = 0, busy = 0;
  std::vector<std::string> failures;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    try {
      auto t = Table::open(path_, OpenMode::Shared, {}, reader);
      for (t->goTop(); !t->eof(); t->skip(1)) t->getRaw("BODY");
      t->setOrder("DUPECHECK");
      uint32_t n = 0;
      for (t->goTop(); !t->eof(); t->skip(1)) ++n;
      if (n < 3) failures.push_back("the key walk saw " + std::to_string(n) + " records");
      ++reads;
    } catch (const Error& e) {
      if (e.code() == Error::Code::Busy)
        ++busy;
      else
        failures.push_back(e.what());
    }
  }
  kill(writer, SIGKILL);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
  EXPECT_TRUE(failures.empty()) << failures.size() << " reads failed, the first: " << failures.front();
  EXPECT_GT(reads, 0);
  RecordProperty("reads", reads);
  RecordProperty("busy", busy);
}

}  // namespace
}  // namespace postkeep::xbase

/*
 * Tests the single-instance check: a copy started with the same window title and folder finds a
 * first copy and asks it to raise itself. The first copy must call listen before it can be found.
 * Its serve returns 0 while nobody has asked and 1 after one request, which also called the raise
 * handler.
 */
#include "core/instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core_support.h"

namespace postkeep::core {
namespace {

// Runs the second-copy test in a child process; returns its exit code
// (0: another copy found, 1: none).
int secondCopy(const std::string& title, const std::filesystem::path& dir) {
  // The fork gives the second copy its own process, as a real second start would. _exit ends the
  // child without running the test framework's exit handlers.
  pid_t pid = fork();
  if (pid == 0) {
    SingleInstance second(title, dir);
    _exit(second.anotherRunning() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Gives -1 when the child did not exit normally, for example when a signal killed it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, SecondProcessFindsTheFirstAndRaisesIt) {
  test::ScratchDir dir;
  EXPECT_EQ(mainWindowTitle(), "Postkeep v0.4.4");
  EXPECT_EQ(secondCopy(mainWindowTitle(), dir.path()), 1) << "nobody runs yet";

  SingleInstance first(mainWindowTitle(), dir.path());
  int raised = 0;
  first.setRaiseHandler([&] { ++raised; });
  ASSERT_TRUE(first.listen());
  ASSERT_GE(first.fd(), 0);
  EXPECT_EQ(first.serve(), 0);

  EXPECT_EQ(secondCopy(mainWindowTitle(), dir.path()), 0);
  // The title is part of the name searched for, so a copy of another version does not find this
  // one.
  EXPECT_EQ(secondCopy("Postkeep v0.4.3", dir.path()), 1) << "another version is not detected";
  EXPECT_EQ(first.serve(), 1);
  EXPECT_EQ(raised, 1);

  SingleInstance rival(mainWindowTitle(), dir.path());
  // While first still listens, a second listener on the same title and folder is refused.
  EXPECT_FALSE(rival.listen()) << "the name is taken";
}

TEST(SingleInstance, NameIsFreeAgainWhenTheFirstCopyEnds) {
  test::ScratchDir dir;
  {
    SingleInstance first(mainWindowTitle(), dir.path());
    ASSERT_TRUE(first.listen());
  }
  // Leaving the block destroyed first, which freed the name both for the search and for a new
  // listener.
  EXPECT_EQ(secondCopy(mainWindowTitle(), dir.path()), 1);
  SingleInstance again(mainWindowTitle(), dir.path());
  EXPECT_TRUE(again.listen());
}

}  // namespace
}  // namespace postkeep::core

/*
 * Helpers shared by the core tests. ScratchDir makes a unique temp folder and changes into it, and
 * on destruction goes back and removes it. HeldByOtherProcess forks a child that keeps a table
 * open in exclusive mode until the object is destroyed, and talks to it over two pipes. The file
 * helpers read and write raw bytes and list a folder in sorted order. ProgramFolderTest sets up
 * settings and work areas for a test and closes every table afterwards.
 */
#include "core_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/settings.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::core::test {

// The working folder is saved first so the destructor can go back to it; afterwards relative paths
// such as "Config.ini" land in the scratch folder.
ScratchDir::ScratchDir() : saved_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "postkeep-core-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::current_path(saved_, ec);
  // Owner rights are added back because a test may have set a mode of 0; otherwise remove_all
  // could not delete. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

HeldByOtherProcess::HeldByOtherProcess(const std::filesystem::path& dbf) {
  int ready[2], release[2];
  // When a pipe cannot be made, no child is started.
  if (pipe(ready) != 0 || pipe(release) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    close(release[1]);
    char ok = '0';
    try {
      auto table = xbase::Table::open(dbf, xbase::OpenMode::Exclusive);
      ok = '1';
      (void)!write(ready[1], &ok, 1);
      char c;
      (void)!read(release[0], &c, 1);  // until the parent closes its end
    } catch (...) {
      (void)!write(ready[1], &ok, 1);
    }
    // _exit ends the child without running the parent's atexit handlers or flushing its copied
    // stdio buffers.
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_fd_ = release[1];
  char ok = '0';
  // holding_ is true only when the byte '1' arrives; if the child dies first, read returns 0 and
  // holding_ stays false.
  holding_ = read(ready[0], &ok, 1) == 1 && ok == '1';
  close(ready[0]);
}

HeldByOtherProcess::~HeldByOtherProcess() {
  // Closing the write end gives the child's blocking read end-of-file, so the child closes the
  // table and exits; waitpid then reaps it.
  if (release_fd_ >= 0) close(release_fd_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads every byte unchanged; a file that cannot be opened gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> listFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void ProgramFolderTest::SetUp() {
  resetSettings(dir.folder());
  // Each test starts with deleted records hidden and work area 1 selected.
  xbase::setHideDeleted(true);
  xbase::workAreas().select(1);
}

// Closing every work area means no table stays open into the next test.
void ProgramFolderTest::TearDown() { xbase::workAreas().closeAll(); }

}  // namespace postkeep::core::test

/*
 * Implements the parser test helpers: reading the phpBB pages in the phpbb-real fixture folder, a
 * scratch working folder, opening the post table as a download does, and RecordingSink's duplicate
 * test, which counts stored entries with the same key, topic and author against a post's
 * occurrence. ScratchFolder switches the working directory and undoes it when it is destroyed,
 * closing the work areas first.
 */
#include "parser_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "core/forums.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

std::filesystem::path fixtureFolder() { return std::filesystem::path(POSTKEEP_FIXTURES_DIR) / "phpbb-real"; }

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<std::pair<std::string, std::string>> fixturePages() {
  std::vector<std::pair<std::string, std::string>> pages;
  std::error_code ec;
  // With an error_code, a missing folder gives an empty walk instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(fixtureFolder(), ec))
    if (entry.path().extension() == ".html") pages.emplace_back(entry.path().filename().string(), readAll(entry.path()));
  // Pairs sort by file name first, so the order stays the same whatever order the directory
  // listing uses.
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string fixturePage(const std::string& name) {
  std::error_code ec;
  // exists() with an error_code reports false on error, so any failure gives the empty string.
  if (!std::filesystem::exists(fixtureFolder() / name, ec)) return {};
  return readAll(fixtureFolder() / name);
}

// saved_ takes the current directory before the constructor changes it, so the destructor can go
// back there.
ScratchFolder::ScratchFolder() : saved_(std::filesystem::current_path()) {
  std::random_device seed;
  // Two random draws make the folder name unlikely to clash with another run.
  path_ = std::filesystem::temp_directory_path() / ("postkeep-parser-" + std::to_string(seed()) + std::to_string(seed()));
  std::filesystem::create_directories(path_);
  std::filesystem::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  // Closing every work area first releases open table files before the folder is removed; area 1
  // is then made the selected area again.
  xbase::workAreas().closeAll();
  xbase::workAreas().select(1);
  std::error_code ec;
  // The error_code forms keep the destructor from throwing; the working directory is restored
  // before the folder is removed.
  std::filesystem::current_path(saved_, ec);
  std::filesystem::remove_all(path_, ec);
}

void openPostTableForDownload(const std::string& folder) {
  // Throwing stops a test outright instead of letting it run without a table.
  if (!core::openPostTable(folder)) throw std::runtime_error("post table did not open in " + folder);
  xbase::workAreas().byAlias("FORUM")->setOrder("DUPECHECK");
}

bool RecordingSink::isStored(const Post& post) {
  const std::string key = dupKey(post);
  keysAsked.push_back(key);
  auto [first, last] = stored.equal_range(key);
  const auto held = std::count_if(first, last, [&](const auto& entry) {
    return entry.second == std::make_pair(post.topicNo, post.author);
  });
  // Example: carol with occurrence 2 and one held entry gives 1 >= 2, which is false, so her
  // second post counts as new.
  return held >= post.occurrence;
}

void RecordingSink::store(const Post& post) {
  posts.push_back(post);
  // The new entry counts toward later isStored calls, so parsing the same page again skips the
  // post.
  stored.emplace(dupKey(post), std::make_pair(post.topicNo, post.author));
}

}  // namespace postkeep::fetch

// make_forum_table: a post table of generated posts (FORUM.DBF, FORUM.FPT,
// FORUM.CDX) with the program's own schema and tags, for benchmarks of the
// window and the engine. Prints the time taken and the file sizes.
//
//   make_forum_table [--posts N] [--seed S] [--replace] FOLDER
//
// N defaults to 1,000,000. Without --replace an existing FORUM.DBF in
// FOLDER is an error; with it the three files are removed first.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/forum_table_maker.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::cerr << "usage: make_forum_table [--posts N] [--seed S] [--replace] FOLDER\n";
  return 2;
}

double megabytes(const fs::path& p) { return static_cast<double>(fs::file_size(p)) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  postkeep::tools::ForumTableOptions options;
  bool replace = false;
  fs::path folder;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--posts" || a == "--seed") && i + 1 < argc) {
      char* end = nullptr;
      unsigned long long v = std::strtoull(argv[++i], &end, 10);
      if (*end != '\0') return usage();
      if (a == "--posts")
        options.posts = static_cast<uint32_t>(v);
      else
        options.seed = v;
    } else if (a == "--replace") {
      replace = true;
    } else if (!a.starts_with("--") && folder.empty()) {
      folder = a;
    } else {
      return usage();
    }
  }
  if (folder.empty()) return usage();
  try {
    if (replace)
      for (const char* name : {"FORUM.DBF", "FORUM.FPT", "FORUM.CDX"}) fs::remove(folder / name);
    auto report = postkeep::tools::makeForumTable(folder, options);
    std::cout << "posts " << options.posts << ", topics " << report.topics << " in " << folder.string() << "\n"
              << "append " << report.append_seconds << " s, index " << report.index_seconds << " s\n";
    for (const char* name : {"FORUM.DBF", "FORUM.FPT", "FORUM.CDX"})
      std::cout << name << " " << megabytes(folder / name) << " MB\n";
  } catch (const std::exception& e) {
    std::cerr << "make_forum_table: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

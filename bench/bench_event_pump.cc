// How long the windows go without their events during the long runs: the
// longest gap between two event pumps (core::ui().pumpEvents(), which the
// desktop answers with QCoreApplication::processEvents) while
//   - a range of topics is downloaded from the sample forum on 127.0.0.1
//     with a latency added to every request, one request at a time and with
//     several in flight;
//   - every post of a big post table is cleaned again ("clean all from HTML");
//   - the range dialog looks for the highest topic of that table (F7).
// Goal: every gap below 100 ms.
//
//   bench_event_pump [--topics N] [--latency MS] [--jobs A,B,...]
//                    [--table DIR | --posts N] [--work DIR]
//
// Defaults: 300 topics, 50 ms, jobs 1 and 4. The cleaning runs on the post
// table in DIR (made by make_forum_table; it is cleaned in place), or on one
// of N posts generated into the work folder (default 1,000,000; 0 skips the
// cleaning). The work folder (default: a new one under the temporary folder)
// is removed at the end unless given.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/forums.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/body_cleaning.h"
#include "fetch/page_fetcher.h"
#include "fetch/parser_state.h"
#include "fetch/range_download.h"
#include "tools/forum_table_maker.h"
#include "tools/http_curl.h"
#include "tools/sample_forum.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A screen that only notes when the events would have run.
class PumpClock : public postkeep::core::Ui {
 public:
  void msgBox(std::string_view text, std::string_view title, postkeep::core::MsgIcon) override {
    std::cerr << "[" << title << "] " << text << "\n";
  }
  void msgBoxTimed(std::string_view text, std::string_view title, postkeep::core::MsgIcon, int) override {
    std::cerr << "[" << title << "] " << text << "\n";
  }
  bool msgYesNo(std::string_view, std::string_view) override { return false; }
  void statusLine(std::string_view, std::string_view) override {}
  void setCursor(std::string_view) override {}
  void pumpEvents() override { tick(); }

  struct Figures {
    double seconds = 0;
    long pumps = 0;
    double longestGapMs = 0;
    double meanGapMs = 0;
  };

  // Times `run` and the gaps from its start to the first pump, between the
  // pumps and from the last pump to its end.
  Figures measure(const std::function<void()>& run) {
    pumps_ = 0;
    longest_ = Clock::duration::zero();
    const Clock::time_point start = Clock::now();
    last_ = start;
    run();
    tick();
    --pumps_;  // the end is no pump
    Figures f;
    const Clock::duration whole = Clock::now() - start;
    f.seconds = ms(whole) / 1000.0;
    f.pumps = pumps_;
    f.longestGapMs = ms(longest_);
    f.meanGapMs = ms(whole) / static_cast<double>(pumps_ + 1);
    return f;
  }

 private:
  void tick() {
    const Clock::time_point now = Clock::now();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
    ++pumps_;
  }
  Clock::time_point last_;
  Clock::duration longest_{};
  long pumps_ = 0;
};

void report(const std::string& what, const PumpClock::Figures& f) {
  std::printf("%-52s %8.1f s %9ld pumps  mean gap %6.1f ms  longest gap %7.1f ms  %s\n", what.c_str(), f.seconds,
              f.pumps, f.meanGapMs, f.longestGapMs, f.longestGapMs < 100.0 ? "(goal < 100 ms: met)" : "(goal < 100 ms: MISSED)");
  std::fflush(stdout);
}

// A forum folder with the sign table and an empty post table as the working
// forum.
void openForumFolder(const fs::path& folder, const std::string& url) {
  postkeep::xbase::workAreas().closeAll();
  fs::create_directories(folder);
  fs::current_path(folder);
  postkeep::core::resetSettings(folder.string());
  postkeep::xbase::setHideDeleted(true);
  if (!fs::exists(folder / "HTMLSIGN.DBF")) postkeep::core::CREATESTRIPHTML((folder / "HTMLSIGN.DBF").string());
  auto& s = postkeep::core::settings();
  s.AHTMLSIGN = postkeep::core::GETHTMLSIGN();
  s.CWORKURL = url;
  s.CWORKSIGN = "?&t=";
  postkeep::fetch::resetStoreState();
  postkeep::fetch::fetchFlags() = {};
  if (!postkeep::core::openPostTable(folder.string())) throw std::runtime_error("no post table in " + folder.string());
}

std::vector<int> numbers(const std::string& list) {
  std::vector<int> out;
  std::stringstream in(list);
  for (std::string part; std::getline(in, part, ',');) out.push_back(std::atoi(part.c_str()));
  return out;
}

int usage() {
  std::cerr << "usage: bench_event_pump [--topics N] [--latency MS] [--jobs A,B,...] [--table DIR | --posts N] "
               "[--work DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int topics = 300, latency = 50;
  uint32_t posts = 1000000;
  std::vector<int> jobs = {1, 4};
  fs::path table, work;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string v = argv[++i];
    if (a == "--topics") {
      topics = std::atoi(v.c_str());
    } else if (a == "--latency") {
      latency = std::atoi(v.c_str());
    } else if (a == "--jobs") {
      jobs = numbers(v);
    } else if (a == "--table") {
      table = fs::absolute(v);
    } else if (a == "--posts") {
      posts = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--work") {
      work = fs::absolute(v);
    } else {
      return usage();
    }
  }
  const bool ownWork = work.empty();
  if (ownWork) work = fs::temp_directory_path() / ("bench_event_pump_" + std::to_string(::getpid()));
  const fs::path started = fs::current_path();

  PumpClock clock;
  postkeep::core::setUi(&clock);
  try {
    postkeep::tools::SampleForumOptions options;
    options.latency_ms = latency;
    postkeep::tools::SampleForum forum(options);
    forum.start();
    postkeep::tools::installCurlHttp();
    for (int j : jobs) {
      openForumFolder(work / ("download" + std::to_string(j)), forum.topicUrl());
      postkeep::core::appConfig().Jobs = j;
      const auto f = clock.measure([&] { postkeep::fetch::runRangeDownload(1, topics, 0); });
      const uint32_t stored = postkeep::xbase::workAreas().at(1)->recCount();
      report("download of " + std::to_string(topics) + " topics, " + std::to_string(latency) + " ms, Jobs " +
                 std::to_string(j) + " (" + std::to_string(stored) + " posts)",
             f);
    }
    forum.stop();

    if (!table.empty() || posts > 0) {
      if (table.empty()) {
        table = work / "big";
        postkeep::tools::ForumTableOptions made;
        made.posts = posts;
        const auto t0 = Clock::now();
        postkeep::tools::makeForumTable(table, made);
        std::printf("generated %u posts in %.1f s\n", posts, ms(Clock::now() - t0) / 1000.0);
      }
      openForumFolder(table, "https://forum.example.org/viewtopic.php");
      const uint32_t records = postkeep::xbase::workAreas().at(1)->recCount();
      // F7 looks for the highest stored topic before the dialog shows (the
      // dialog itself is left out here).
      report("range proposal over " + std::to_string(records) + " posts",
             clock.measure([] { postkeep::fetch::DOWNLOADRANGE(); }));
      const auto f = clock.measure([] { postkeep::fetch::DOCLEANBODY("FORUM.DBF", "FORUM.CDX"); });
      report("body cleaning of " + std::to_string(records) + " posts", f);
    }
  } catch (const std::exception& e) {
    std::cerr << "bench_event_pump: " << e.what() << "\n";
    return 1;
  }
  postkeep::xbase::workAreas().closeAll();
  postkeep::core::setUi(nullptr);
  fs::current_path(started);
  if (ownWork) fs::remove_all(work);
  return 0;
}

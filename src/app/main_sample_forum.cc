// postkeep-sample-forum: serves generated phpBB topic pages on 127.0.0.1 until
// it is interrupted (Ctrl+C or SIGTERM). Prints the topic page URL first.
//
//   postkeep-sample-forum [--port P] [--latency MS] [--fault KIND]
//                         [--topic-fault TOPIC:KIND]... [BOARD...]
//   postkeep-sample-forum --urls FIRST LAST [BOARD...]
//   postkeep-sample-forum --posts FIRST LAST [BOARD...]
//
// --urls prints, without serving, the request targets of every page a
// download of topics FIRST to LAST asks for, one a line, in order (with the
// real post counts); --posts prints how many posts those topics have.
//
// KIND: none, 404, 500, cut, stall, silent, redirect, huge, foreign.
// BOARD: --missing-every N, --max-posts N, --dates seconds|minutes|none,
// --burst N (runs of N posts sharing one time), --announce COUNT (the post
// count every page announces), --sparse-every N (only topic 1 and the topics
// t with t % N of 0 or N - 1 exist: a board spread over wide numbers).
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/sample_forum.h"

namespace {

int usage() {
  std::cerr << "usage: postkeep-sample-forum [--port P] [--latency MS] [--fault KIND]\n"
               "                             [--topic-fault TOPIC:KIND]... [BOARD...]\n"
               "       postkeep-sample-forum --urls|--posts FIRST LAST [BOARD...]\n"
               "KIND: none, 404, 500, cut, stall, silent, redirect, huge, foreign\n"
               "BOARD: --missing-every N, --max-posts N, --dates seconds|minutes|none, --burst N,\n"
               "       --announce COUNT, --sparse-every N\n";
  return 2;
}

bool datesByName(const std::string& name, postkeep::tools::SampleDates& dates) {
  using postkeep::tools::SampleDates;
  if (name == "seconds") dates = SampleDates::Seconds;
  else if (name == "minutes") dates = SampleDates::Minutes;
  else if (name == "none") dates = SampleDates::None;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using postkeep::tools::SampleFault;
  postkeep::tools::SampleForumOptions options;
  SampleFault global = SampleFault::None;
  std::vector<std::pair<int, SampleFault>> topic_faults;
  std::vector<std::string> args(argv + 1, argv + argc);
  int urls_first = 0, urls_last = -1;
  bool count_posts = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) return usage();
    const std::string& v = args[++i];
    if (a == "--urls" || a == "--posts") {
      count_posts = a == "--posts";
      if (i + 1 >= args.size()) return usage();
      urls_first = std::atoi(v.c_str());
      urls_last = std::atoi(args[++i].c_str());
    } else if (a == "--port") {
      options.port = static_cast<uint16_t>(std::atoi(v.c_str()));
    } else if (a == "--latency") {
      options.latency_ms = std::atoi(v.c_str());
    } else if (a == "--missing-every") {
      options.board.missing_every = std::atoi(v.c_str());
    } else if (a == "--max-posts") {
      options.board.max_posts = std::atoi(v.c_str());
    } else if (a == "--dates") {
      if (!datesByName(v, options.board.dates)) return usage();
    } else if (a == "--burst") {
      options.board.burst = std::atoi(v.c_str());
    } else if (a == "--announce") {
      options.board.announce = v;
    } else if (a == "--sparse-every") {
      options.board.sparse_every = std::atoi(v.c_str());
    } else if (a == "--fault") {
      if (!postkeep::tools::sampleFaultByName(v, global)) return usage();
    } else if (a == "--topic-fault") {
      auto colon = v.find(':');
      SampleFault f;
      if (colon == std::string::npos || !postkeep::tools::sampleFaultByName(v.substr(colon + 1), f)) return usage();
      topic_faults.emplace_back(std::atoi(v.c_str()), f);
    } else {
      return usage();
    }
  }

  if (urls_last >= urls_first && count_posts) {
    long long posts = 0;
    for (int topic = urls_first; topic <= urls_last; ++topic)
      posts += postkeep::tools::samplePostCount(options.board, topic);
    std::cout << posts << "\n";
    return 0;
  }
  if (urls_last >= urls_first) {
    for (int topic = urls_first; topic <= urls_last; ++topic) {
      int posts = postkeep::tools::samplePostCount(options.board, topic);
      std::cout << "/viewtopic.php?&t=" << topic << "\n";
      for (int start = 10; start < posts; start += 10)
        std::cout << "/viewtopic.php?&t=" << topic << "&start=" << start << "\n";
    }
    return 0;
  }

  // The signals are taken by sigwait below, not by a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  postkeep::tools::SampleForum forum(options);
  try {
    forum.start();
  } catch (const std::exception& e) {
    std::cerr << "postkeep-sample-forum: " << e.what() << "\n";
    return 1;
  }
  forum.setFault(global);
  for (const auto& [topic, fault] : topic_faults) forum.setTopicFault(topic, fault);
  std::cout << forum.topicUrl() << std::endl;

  int received = 0;
  sigwait(&signals, &received);
  forum.stop();
  std::cerr << "postkeep-sample-forum: " << forum.requestCount() << " requests served\n";
  return 0;
}

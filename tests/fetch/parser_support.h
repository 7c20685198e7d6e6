// Helpers of the page parser tests: the real phpBB pages of the shared
// fixtures and a post sink that keeps what the parser hands over.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fetch/post_store.h"

namespace postkeep::fetch {

// Every page of the fixture folder phpbb-real (file name, bytes), sorted by
// name; empty when the folder is absent.
std::vector<std::pair<std::string, std::string>> fixturePages();
// One page's bytes; empty when absent.
std::string fixturePage(const std::string& name);

// Keeps every stored post; a post counts as stored by its key and topic.
class RecordingSink : public PostSink {
 public:
  bool isStored(std::string_view key, int64_t topicNo) override;
  void store(const Post& post) override;

  std::vector<Post> posts;
  std::vector<std::string> keysAsked;
  std::multimap<std::string, int64_t> stored;  // key -> topic
};

}  // namespace postkeep::fetch

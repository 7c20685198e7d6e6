// Topic renewal: the topic of a stored post fetched again page by page and
// parsed in renewal mode, so that stored posts get their current title, code
// and body and posts not yet stored are appended.
#pragma once

#include <cstdint>

#include "fetch/page_source.h"

namespace postkeep::fetch {

// Renews the topic of the post table's current record. Interactive: with
// status line messages and the grid brought back to the record afterwards.
void DORENEWMSG(bool interactive = true, PageSource* source = nullptr);

// The same for a topic given by number (also one with no stored post yet).
void renewTopic(int64_t topicNo, bool interactive, PageSource* source = nullptr);

}  // namespace postkeep::fetch

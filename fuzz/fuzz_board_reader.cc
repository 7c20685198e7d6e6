// Fuzzes the any-board reader: the input is a topic page; the first byte
// picks the dialect, whether the page's start is known and whether a sign
// list is used. Besides the sanitizers' findings it stops on a body that
// keeps the reader's own line marks, a time of day out of range, and a
// pagination that would not step forwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/schemas.h"
#include "fetch/board_reader.h"
#include "fetch/sign_list.h"

using namespace postkeep;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fetch::SignList signs(core::GETHTMLSIGN());
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  fetch::BoardContext context;
  context.dialects.a = mode & 1;
  context.dialects.b = mode & 2;
  if (mode & 4) context.start = 15;
  context.signs = (mode & 8) ? nullptr : &signs;
  context.today = xbase::Date::fromYmd(2024, 3, 1);
  const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);
  const fetch::BoardPage read = fetch::readBoardPage(page, context);
  for (const fetch::BoardPost& post : read.posts) {
    if (post.body.find('\x02') != std::string::npos || post.body.find('\x03') != std::string::npos) std::abort();
    if (post.when.hasTime() && (post.when.hour > 23 || post.when.minute > 59 || post.when.second > 59)) std::abort();
  }
  const fetch::BoardPagination& pg = read.pagination;
  if (pg.nextStart && *pg.nextStart <= pg.start) std::abort();
  return 0;
}

// The error list: the failed fetches of a run, each with the post table
// record that was current when it failed. The page fetcher appends to it; the
// range download and the code refresh empty it when they start and show it in
// the error list window "ListLog" when they end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace postkeep::fetch {

struct ErrorEntry {
  std::string text;
  uint32_t recno = 0;
  // The topic whose fetch failed (0: not known). The record above is only
  // the one the post table stood on, which during a range download belongs
  // to another topic; renewing the failed topic goes by this number.
  int64_t topicNo = 0;
  friend bool operator==(const ErrorEntry&, const ErrorEntry&) = default;
};

// The list, kept for the program run.
std::vector<ErrorEntry>& errorList();

// Acts on the list; the action word matches when it begins with one of:
//   "CLEAR"    empties the list;
//   "RESULT"   closes "DlRange" and "DlRenewCode", shows a copy of the list
//              when it has entries, then empties it;
//   "LISTBOX"  shows a copy of the list, or the self-closing box
//              "no Error List" titled "RESULT" when it is empty;
//   "GENERATE" makes the list ("Test1", 1001), ("Test2", 2002), ("Test3", 3003).
// Any other word, and the empty one, does nothing.
void DOERRORLOG(std::string_view action);

// Shows the error list window with these entries (through the download view).
void LISTLOG(const std::vector<ErrorEntry>& entries);

// Handlers of the error list window. DOGOTOTREAD: the `item`-th entry
// (1-based) is looked up in the main grid in DUPECHECK order; an item outside
// the list does nothing. REREADTHREAD: renews the topic of every entry (its
// failed topic, or its record's topic when that is not known), from the last
// entry up, removing each entry as it goes; then
// closes the window and the grid returns to the record it stood on.
void DOGOTOTREAD(const std::vector<ErrorEntry>& entries, int item);
void REREADTHREAD(std::vector<ErrorEntry>& entries);

}  // namespace postkeep::fetch

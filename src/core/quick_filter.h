// The quick filter of the post table: the main window's four radio buttons
// ("&No Filter", "C &or A", "&Code", "&Attachment") combined with the keyword
// and the author text of the filter dialog.
//
// Terms over one post record (a text is empty when it holds nothing but
// blanks, tabs and line breaks):
//   C  CODE is not empty;
//   T  INFO2 is not empty (the post has an attachment);
//   K  the keyword, lower-cased and without trailing blanks, occurs in CODE or
//      in BODY, lower-cased;
//   A  the post's AUTHOR, lower-cased and without trailing blanks, occurs in
//      the lower-cased author text (an empty name occurs nowhere); with
//      LNOTUSER the term is inverted, so the author text lists authors to hide.
// Radio 1 takes no term of its own, 2 takes (C or T), 3 C, 4 T; K joins when
// the keyword is not empty, A when the author text is not empty.
//
// The predicate reads CWORKKEYWORD, CWORKAUTHOR and LNOTUSER each time a row
// is tested. Its description names the same terms in xBase notation, so that
// a filter taken off the table can be put back exactly from filterText().
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/table.h"

namespace postkeep::core {

struct QuickFilterCell {
  int radio = 1;         // 1 to 4
  bool keyword = false;  // K takes part
  bool author = false;   // A takes part
  // The cell that filters nothing: radio 1 without keyword and author.
  bool none() const { return radio == 1 && !keyword && !author; }
  friend bool operator==(const QuickFilterCell&, const QuickFilterCell&) = default;
};

// xBase EMPTY() of a text: nothing but blanks, tabs, CRs and LFs.
bool emptyText(std::string_view text);

// The cell for a radio value (1 to 4; anything else counts as 1) with the
// keyword and author text as they are now.
QuickFilterCell quickFilterCell(int radio);

// Reads one field of the record under test (the view may be invalidated by
// the next read).
using PostFieldReader = std::function<std::string_view(std::string_view field)>;
// Whether a post passes the cell, reading the settings now. Reads only the
// fields the cell needs, the fields of the record before the memos.
bool quickFilterMatches(const QuickFilterCell& cell, const PostFieldReader& field);

xbase::Table::Filter quickFilterPredicate(const QuickFilterCell& cell);
// The description of a cell; empty for the cell that filters nothing.
std::string quickFilterDescription(const QuickFilterCell& cell);
// The cell a description was made from; nullopt for any other text.
std::optional<QuickFilterCell> quickFilterFromDescription(std::string_view description);

// CHANGEFILTER on the table: removes the filter for the cell that filters
// nothing, else sets the cell's predicate with its description.
void setQuickFilter(xbase::Table& table, const QuickFilterCell& cell);
// Puts back a filter from its description. An empty description removes the
// filter. False (filter left as it was) for a text no quick filter has.
bool restoreFilter(xbase::Table& table, std::string_view description);

}  // namespace postkeep::core

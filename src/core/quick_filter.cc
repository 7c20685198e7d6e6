/*
 * Tests post records against a quick-filter cell and turns a cell into its xBase description and
 * back. matches() does the test, reading settings() through a SettingsCache. That cache lowers the
 * author text and builds the keyword searcher only when a setting has changed.
 * quickFilterPredicate gives the table filter one cache shared by all its rows, while
 * quickFilterMatches makes a fresh one on each call. quickFilterFromDescription finds a cell by
 * building each possible description and comparing the strings exactly.
 */
#include "core/quick_filter.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/settings.h"

namespace postkeep::core {
namespace {

// Only ASCII A to Z are lowered; bytes of 128 and above pass through unchanged.
unsigned char lowerByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(lowerByte(static_cast<unsigned char>(c)));
  return out;
}

// Only blanks are stripped, not tabs; an all-blank text gives an empty view.
std::string_view rtrim(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Hashing the lowered byte puts 'A' and 'a' together, so the hash agrees with LowerEqual as the
// searcher requires.
struct LowerHash {
  size_t operator()(char c) const { return lowerByte(static_cast<unsigned char>(c)); }
};
struct LowerEqual {
  bool operator()(char a, char b) const {
    return lowerByte(static_cast<unsigned char>(a)) == lowerByte(static_cast<unsigned char>(b));
  }
};

// A setting lowered (ASCII letters, as xBase LOWER()) once per change: the
// predicate reads it on every row but prepares it only when it differs from
// the text prepared last.
class LoweredSetting {
 public:
  // True when the text changed since the last call.
  bool update(const std::string& raw) {
    // ready_ makes the first call report a change even for an empty text, which equals the default
    // raw_.
    if (ready_ && raw == raw_) return false;
    raw_ = raw;
    text_ = lowered(raw);
    ready_ = true;
    return true;
  }
  const std::string& text() const { return text_; }

 private:
  bool ready_ = false;
  std::string raw_, text_;
};

// The keyword without trailing blanks, searched case-insensitively.
class KeywordSearch {
 public:
  void update(const std::string& keyword) {
    // The searcher keeps iterators into needle_, so needle_ is assigned before the searcher is
    // built and is not touched while the searcher lives.
    if (!setting_.update(keyword)) return;
    needle_ = std::string(rtrim(setting_.text()));
    searcher_ = std::make_unique<Searcher>(needle_.begin(), needle_.end(), LowerHash{}, LowerEqual{});
  }
  bool in(std::string_view hay) const {
    // This also keeps a search that was never updated from using its null searcher_.
    if (needle_.empty() || hay.size() < needle_.size()) return false;
    return std::search(hay.begin(), hay.end(), *searcher_) != hay.end();
  }

 private:
  using Searcher = std::boyer_moore_horspool_searcher<std::string::const_iterator, LowerHash, LowerEqual>;
  LoweredSetting setting_;
  std::string needle_;
  std::unique_ptr<Searcher> searcher_;
};

// The settings as the predicate last saw them.
struct SettingsCache {
  KeywordSearch keyword;
  LoweredSetting authors;
};

// The needle here is each row's author name, so no searcher is prepared; an empty name is found
// nowhere.
bool containsIgnoringCase(std::string_view hay, std::string_view needle) {
  if (needle.empty() || hay.size() < needle.size()) return false;
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), LowerEqual{}) != hay.end();
}

bool matches(const QuickFilterCell& cell, const PostFieldReader& field, SettingsCache& cache) {
  const Settings& s = settings();
  // Fields of the record first, the memos last.
  if (cell.author) {
    cache.authors.update(s.CWORKAUTHOR);
    std::string_view name = rtrim(field("AUTHOR"));
    bool occurs = containsIgnoringCase(cache.authors.text(), name);
    // Without LNOTUSER a name missing from the list rejects the row; with it, a listed name
    // rejects it.
    if (occurs == s.LNOTUSER) return false;
  }
  bool attachment = false;
  // INFO2 is read only for radio 2 and 4. For radio 2, CODE is read only when there is no
  // attachment.
  if (cell.radio == 2 || cell.radio == 4) attachment = !emptyText(field("INFO2"));
  if (cell.radio == 4 && !attachment) return false;
  if (cell.radio == 2 && !attachment && emptyText(field("CODE"))) return false;
  if (cell.radio == 3 && emptyText(field("CODE"))) return false;
  if (cell.keyword) {
    cache.keyword.update(s.CWORKKEYWORD);
    // BODY, a memo, is read only when CODE lacks the keyword.
    if (!cache.keyword.in(field("CODE")) && !cache.keyword.in(field("BODY"))) return false;
  }
  return true;
}

// The terms in xBase notation.
constexpr std::string_view kTermC = "!EMPTY(CODE)";
// Restoring compares whole descriptions, so changing any of these texts stops descriptions made
// with the old texts from restoring.
constexpr std::string_view kTermT = "!EMPTY(INFO2)";
constexpr std::string_view kTermCorT = "(!EMPTY(CODE) .OR. !EMPTY(INFO2))";
constexpr std::string_view kTermK =
    "(LOWER(RTRIM(CWORKKEYWORD)) $ LOWER(CODE) .OR. LOWER(RTRIM(CWORKKEYWORD)) $ LOWER(BODY))";
constexpr std::string_view kTermA =
    "IIF(LNOTUSER, .NOT. LOWER(RTRIM(AUTHOR)) $ LOWER(CWORKAUTHOR), LOWER(RTRIM(AUTHOR)) $ LOWER(CWORKAUTHOR))";

// 4 radios, 2 keyword states and 2 author states give 16 cells, every description a cell can have.
std::vector<QuickFilterCell> allCells() {
  std::vector<QuickFilterCell> cells;
  for (int radio = 1; radio <= 4; ++radio)
    for (bool keyword : {false, true})
      for (bool author : {false, true}) cells.push_back({radio, keyword, author});
  return cells;
}

}  // namespace

bool emptyText(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

QuickFilterCell quickFilterCell(int radio) {
  const Settings& s = settings();
  QuickFilterCell cell;
  // Radio 0 or 7 becomes 1.
  cell.radio = radio >= 1 && radio <= 4 ? radio : 1;
  cell.keyword = !emptyText(s.CWORKKEYWORD);
  cell.author = !emptyText(s.CWORKAUTHOR);
  return cell;
}

bool quickFilterMatches(const QuickFilterCell& cell, const PostFieldReader& field) {
  SettingsCache cache;
  return matches(cell, field, cache);
}

xbase::Table::Filter quickFilterPredicate(const QuickFilterCell& cell) {
  // Copies of the filter share this cache, which lives as long as any copy.
  auto cache = std::make_shared<SettingsCache>();
  return [cell, cache](const xbase::RecordView& record) {
    return matches(cell, [&record](std::string_view name) { return record.view(name); }, *cache);
  };
}

std::string quickFilterDescription(const QuickFilterCell& cell) {
  std::string text;
  // Terms go in the fixed order radio, K, A. For example, radio 3 with an author gives
  // "!EMPTY(CODE) .AND. IIF(...)".
  auto join = [&text](std::string_view term) {
    if (!text.empty()) text += " .AND. ";
    text += term;
  };
  if (cell.radio == 2) join(kTermCorT);
  if (cell.radio == 3) join(kTermC);
  if (cell.radio == 4) join(kTermT);
  if (cell.keyword) join(kTermK);
  if (cell.author) join(kTermA);
  return text;
}

std::optional<QuickFilterCell> quickFilterFromDescription(std::string_view description) {
  // The cell that filters nothing describes as "", so an empty description restores that cell.
  for (const QuickFilterCell& cell : allCells())
    if (quickFilterDescription(cell) == description) return cell;
  return std::nullopt;
}

void setQuickFilter(xbase::Table& table, const QuickFilterCell& cell) {
  // Clearing the filter avoids testing every row against a predicate that passes all of them.
  if (cell.none()) {
    table.clearFilter();
    return;
  }
  table.setFilter(quickFilterPredicate(cell), quickFilterDescription(cell));
}

bool restoreFilter(xbase::Table& table, std::string_view description) {
  std::optional<QuickFilterCell> cell = quickFilterFromDescription(description);
  if (!cell) return false;
  setQuickFilter(table, *cell);
  return true;
}

}  // namespace postkeep::core

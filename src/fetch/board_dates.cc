/*
 * Finds the first date, with an optional time of day, in text from forum pages, and reads ISO
 * stamps and Unix seconds into the same BoardTime. findBoardDate splits the text into number, word
 * and mark tokens, folding words to lower case without accents. It then tries each token in turn
 * as the start of a relative day, a month-name date, a year-first date or an all-number date. The
 * first pattern that builds a valid date wins, and clock extends it over a following time. Month
 * names in many languages, with their prefixes, come from one table built on first use and shared
 * with monthOfWord.
 */
#include "fetch/board_dates.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/text_encoding.h"

namespace postkeep::fetch {
namespace {

// Month names, lower case and without accents (ä, é, ł ... folded to their
// base letter), nominative and genitive forms where a language prints both.
// Every prefix of three letters or more names the month too, unless it
// begins names of two different months ("jui": juin, juillet).
constexpr std::array<std::string_view, 12> kMonthNames[] = {
    // English
    {"january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november",
     "december"},
    // German
    {"januar", "februar", "marz", "april", "mai", "juni", "juli", "august", "september", "oktober", "november",
     "dezember"},
    // French
    {"janvier", "fevrier", "mars", "avril", "mai", "juin", "juillet", "aout", "septembre", "octobre", "novembre",
     "decembre"},
    // Italian
    {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre", "ottobre",
     "novembre", "dicembre"},
    // Spanish
    {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre", "noviembre",
     "diciembre"},
    // Dutch
    {"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september", "oktober", "november",
     "december"},
    // Portuguese
    {"janeiro", "fevereiro", "marco", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro",
     "dezembro"},
    // Polish, nominative and genitive
    {"styczen", "luty", "marzec", "kwiecien", "maj", "czerwiec", "lipiec", "sierpien", "wrzesien", "pazdziernik",
     "listopad", "grudzien"},
    {"stycznia", "lutego", "marca", "kwietnia", "maja", "czerwca", "lipca", "sierpnia", "wrzesnia", "pazdziernika",
     "listopada", "grudnia"},
    // Russian, nominative and genitive
    {"январь", "февраль", "март", "апрель", "май", "июнь", "июль", "август", "сентябрь", "октябрь", "ноябрь",
     "декабрь"},
    {"января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа", "сентября", "октября", "ноября",
     "декабря"},
    // Serbian, Latin and Cyrillic script
    {"januar", "februar", "mart", "april", "maj", "jun", "jul", "avgust", "septembar", "oktobar", "novembar",
     "decembar"},
    {"јануар", "фебруар", "март", "април", "мај", "јун", "јул", "август", "септембар", "октобар", "новембар",
     "децембар"},
    // Spanish variant, Austrian German
    {"", "", "", "", "", "", "", "", "setiembre", "", "", ""},
    {"janner", "feber", "", "", "", "", "", "", "", "", "", ""},
};

// Shortenings that are no prefix of their month's name.
constexpr std::pair<std::string_view, int> kIrregularMonths[] = {
    {"mrz", 3},
    {"mrt", 3},
    {"sept", 9},
    {"сент", 9},
};

// "Today" and "Yesterday" (day offset 0 and -1).
constexpr std::pair<std::string_view, int> kRelativeDays[] = {
    {"today", 0},  {"yesterday", -1}, {"heute", 0},   {"gestern", -1}, {"aujourd'hui", 0}, {"hier", -1},
    {"oggi", 0},   {"ieri", -1},      {"hoy", 0},     {"ayer", -1},    {"vandaag", 0},     {"gisteren", -1},
    {"hoje", 0},   {"ontem", -1},     {"dzisiaj", 0}, {"dzis", 0},     {"wczoraj", -1},    {"сегодня", 0},
    {"вчера", -1}, {"danas", 0},      {"juce", -1},   {"jucer", -1},   {"данас", 0},       {"јуче", -1},
    {"今天", 0},   {"昨天", -1},      {"今日", 0},    {"昨日", -1},
};

// Ordinal endings after a day number ("1st", "1er", "1º").
constexpr std::string_view kOrdinals[] = {"st", "nd", "rd", "th", "er", "re", "e", "eme", "o", "a", "º", "ª"};
// Words that may stand between a day, the month and the year ("21 de agosto de 2020").
constexpr std::string_view kDateLinks[] = {"de", "del", "di", "of", "van"};

// Built once on first use and kept for the program's life; a value of 0 marks a key two months
// share, so every lookup must read 0 as no month.
const std::unordered_map<std::string, int>& monthTable() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string, int>();
    auto add = [&](const std::string& key, int month) {
      auto [it, fresh] = t->emplace(key, month);
      if (!fresh && it->second != month) it->second = 0;  // two months: names neither
    };
    for (const auto& names : kMonthNames) {
      for (size_t m = 0; m < 12; ++m) {
        const std::string_view name = names[m];
        // Prefixes counted in characters, not bytes (Cyrillic takes two).
        std::vector<size_t> cuts;
        // cuts holds the byte end of each character, so cuts[2] ends the three-character prefix:
        // for март (8 bytes) the keys are мар (6 bytes) and март.
        for (size_t i = 0; i < name.size();) {
          core::nextCodePoint(name, i);
          cuts.push_back(i);
        }
        // Starting at the third cut skips one- and two-character prefixes; the empty entries of
        // the variant rows give no cuts and add nothing.
        for (size_t c = 2; c < cuts.size(); ++c) add(std::string(name.substr(0, cuts[c])), static_cast<int>(m) + 1);
      }
    }
    // Assigned with [] after the prefixes, so these entries overwrite whatever is there, a 0
    // included.
    for (const auto& [word, month] : kIrregularMonths) (*t)[std::string(word)] = month;
    return t;
  }();
  return *table;
}

// Lower case without accents for the letters of the languages above.
char32_t fold(char32_t c) {
  // In ASCII only A-Z change, by adding 32.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xFF) {
    // Indexed by c - 0xC0; the entries '*' and '/' mean the character has no base letter and comes
    // back unchanged.
    static constexpr char kLatin1[] =
        "aaaaaaaceeeeiiiidnooooo*ouuuuyts"
        "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
    const char base = kLatin1[c - 0xC0];
    return (base == '*' || base == '/') ? c : static_cast<char32_t>(base);
  }
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A: the letters of Polish, Czech, Serbian and Croatian,
    // capital and small.
    static constexpr struct {
      char16_t first, last;
      char base;
    } kExtended[] = {{0x104, 0x105, 'a'}, {0x106, 0x10D, 'c'}, {0x10E, 0x111, 'd'}, {0x118, 0x11B, 'e'},
                     {0x141, 0x142, 'l'}, {0x143, 0x148, 'n'}, {0x158, 0x159, 'r'}, {0x15A, 0x161, 's'},
                     {0x164, 0x165, 't'}, {0x16E, 0x16F, 'u'}, {0x179, 0x17E, 'z'}};
    // The first range holding c gives its base letter; code points of this block outside every
    // range come back unchanged.
    for (const auto& e : kExtended)
      if (c >= e.first && c <= e.last) return static_cast<char32_t>(e.base);
    return c;
  }
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // Cyrillic А-Я
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Ѐ-Џ, Ј
  return c;
}

// Latin up to 0x24F except 0xD7 and 0xF7, Greek and Cyrillic, plus º and ª, so 1º splits into a
// number and the ordinal word º.
bool isLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
         (c >= 0x370 && c <= 0x52F) || c == 0xBA || c == 0xAA;
}
// Kana and the common CJK block; a run of these forms a word of its own and never joins letters.
bool isIdeograph(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF); }
// Blanks only separate tokens and make none, so 21 . 08 reads the same as 21.08.
bool isBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x202F || c == 0x3000;
}

// begin and end are byte offsets into the scanned text and become the span of a DateMatch.
struct Token {
  enum Kind : uint8_t { Number, Word, Mark };
  Token(Kind k, size_t b, size_t e) : kind(k), begin(b), end(e) {}
  Kind kind;
  size_t begin, end;
  int value = 0;      // Number: its value (capped)
  int digits = 0;     // Number: how many digits
  char32_t mark = 0;  // Mark: the character
  std::string word;   // Word: folded
};

// Numbers are ASCII digits only; words are runs of letters or runs of ideographs; any other
// character, punctuation included, becomes a one-character Mark.
std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const char32_t c = core::nextCodePoint(text, i);
    if (isBlank(c)) continue;
    if (c >= '0' && c <= '9') {
      Token t(Token::Number, start, i);
      t.value = static_cast<int>(c - '0');
      t.digits = 1;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Once the value reaches 100000 it stops growing while digits keeps counting, so 20200821
        // stays a number of 8 digits that no day or year test accepts.
        if (t.value < 100000) t.value = t.value * 10 + (text[i] - '0');
        ++t.digits;
        ++i;
      }
      t.end = i;
      tokens.push_back(std::move(t));
      continue;
    }
    if (isLetter(c) || isIdeograph(c)) {
      const bool ideographs = isIdeograph(c);
      Token t(Token::Word, start, i);
      core::appendUtf8(t.word, fold(c));
      while (i < text.size()) {
        size_t j = i;
        const char32_t d = core::nextCodePoint(text, j);
        // An apostrophe is kept only between letters; otherwise it ends the word and becomes a
        // Mark, like the one in '07 that monthDayYear reads.
        const bool apostrophe = (d == '\'' || d == 0x2019) && !ideographs;
        if (apostrophe) {
          // Inside a word only: "aujourd'hui".
          size_t k = j;
          if (k >= text.size() || !isLetter(core::nextCodePoint(text, k))) break;
          t.word += '\'';
        } else if (ideographs ? isIdeograph(d) : isLetter(d)) {
          core::appendUtf8(t.word, fold(d));
        } else {
          break;
        }
        // i moves only after a character is taken, so the character that ends the word starts the
        // next token.
        i = j;
      }
      t.end = i;
      tokens.push_back(std::move(t));
      continue;
    }
    Token t(Token::Mark, start, i);
    t.mark = c;
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// Two digits pivot at 70: 69 gives 2069, 70 gives 1970; any other digit count gives 0, which
// plausibleYear rejects.
int yearOf(int value, int digits) {
  if (digits == 4) return value;
  if (digits == 2) return value < 70 ? 2000 + value : 1900 + value;
  return 0;
}

bool plausibleYear(int y) { return y >= 1970 && y <= 2199; }

// Holds the tokens of one text and a reference to the hints, which must outlive it; each pattern
// takes a start index and, on success, writes the date into time and the index just past its last
// token into next.
class Reader {
 public:
  Reader(std::string_view text, const DateHints& hints) : tokens_(tokenize(text)), hints_(hints) {}

  // Starts are tried token by token, with the five patterns in this order at each start, so the
  // earliest date in the text wins and, at one start, a relative day beats the named-month forms,
  // which beat the all-number form.
  std::optional<DateMatch> find() {
    for (size_t i = 0; i < tokens_.size(); ++i) {
      size_t next = i;
      BoardTime time;
      if (relative(i, next, time) || monthDayYear(i, next, time) || dayMonthYear(i, next, time) ||
          yearMonthDay(i, next, time) || numeric(i, next, time)) {
        clock(next, time);
        // The span runs from the byte start of the first token to the end of the last token taken,
        // time of day included.
        return DateMatch{time, tokens_[i].begin, tokens_[next - 1].end};
      }
    }
    return std::nullopt;
  }

 private:
  // Each test checks the index against the token count, so patterns may look ahead past the end
  // without bounds checks of their own.
  bool isNumber(size_t i, int minDigits, int maxDigits) const {
    return i < tokens_.size() && tokens_[i].kind == Token::Number && tokens_[i].digits >= minDigits &&
           tokens_[i].digits <= maxDigits;
  }
  bool isMark(size_t i, char32_t mark) const {
    return i < tokens_.size() && tokens_[i].kind == Token::Mark && tokens_[i].mark == mark;
  }
  bool isWord(size_t i) const { return i < tokens_.size() && tokens_[i].kind == Token::Word; }
  template <size_t N>
  bool isWordOf(size_t i, const std::string_view (&words)[N]) const {
    if (!isWord(i)) return false;
    for (std::string_view w : words)
      if (tokens_[i].word == w) return true;
    return false;
  }
  void skipMark(size_t& i, char32_t mark) const {
    if (isMark(i, mark)) ++i;
  }

  // A month name, or a number with 月: the month and the token after it.
  int month(size_t& i) const {
    if (isWord(i)) {
      const auto& table = monthTable();
      auto it = table.find(tokens_[i].word);
      // Unknown words and prefixes two months share both fail here.
      if (it == table.end() || it->second == 0) return 0;
      ++i;
      // A shortened name may carry a dot, as in Aug. 21.
      skipMark(i, '.');
      return it->second;
    }
    // Only the start of the word is checked, since consecutive ideographs join into one word
    // token.
    if (isNumber(i, 1, 2) && tokens_[i].value >= 1 && tokens_[i].value <= 12 && isWord(i + 1) &&
        tokens_[i + 1].word.starts_with("月")) {
      i += 2;
      return tokens_[i - 2].value;
    }
    return 0;
  }

  // A day number with what may follow it ("21", "21.", "1st", "21日").
  int day(size_t& i) const {
    // Accepts 1-31 whatever the month; build checks the full date later.
    if (!isNumber(i, 1, 2) || tokens_[i].value < 1 || tokens_[i].value > 31) return 0;
    const int d = tokens_[i].value;
    ++i;
    // At most one of a dot, an ordinal word or a word starting with 日 is taken after the number.
    if (isMark(i, '.'))
      ++i;
    else if (isWordOf(i, kOrdinals) || (isWord(i) && tokens_[i].word.starts_with("日")))
      ++i;
    return d;
  }

  void skipLink(size_t& i) const {
    if (isWordOf(i, kDateLinks)) ++i;
  }

  // Years outside 1970-2199 and any date that fromYmd leaves empty count as no match.
  bool build(int y, int m, int d, BoardTime& time) const {
    if (!plausibleYear(y)) return false;
    time.date = xbase::Date::fromYmd(y, m, d);
    return !time.date.empty();
  }

  // "Aug 21, 2020", "August 1st, 2007", "Jan 1st, '07", "8月 21, 2020".
  bool monthDayYear(size_t i, size_t& next, BoardTime& time) const {
    size_t k = i;
    const int m = month(k);
    if (m == 0) return false;
    const int d = day(k);
    if (d == 0) return false;
    skipMark(k, ',');
    int y = 0;
    // The year is four digits, or an apostrophe and two: for Jan 1st, '07 month gives 1, day gives
    // 1 and eats st, the comma is skipped, and 07 becomes 2007 through yearOf.
    if (isNumber(k, 4, 4)) {
      y = tokens_[k++].value;
    } else if ((isMark(k, '\'') || isMark(k, 0x2019)) && isNumber(k + 1, 2, 2)) {
      y = yearOf(tokens_[k + 1].value, 2);
      k += 2;
    } else {
      return false;
    }
    if (!build(y, m, d, time)) return false;
    next = k;
    return true;
  }

  // "21 Aug 2020", "21. August 2020", "08 Oct 2014", "21 de agosto de 2020".
  bool dayMonthYear(size_t i, size_t& next, BoardTime& time) const {
    size_t k = i;
    const int d = day(k);
    if (d == 0) return false;
    // Links are optional on both sides of the month: 21 de agosto de 2020 reads day 21, skips de,
    // month 8, skips de, then the year 2020.
    skipLink(k);
    const int m = month(k);
    if (m == 0) return false;
    skipLink(k);
    skipMark(k, ',');
    // Only a four-digit year is taken here, so 21 Aug 20 does not match.
    if (!isNumber(k, 4, 4)) return false;
    if (!build(tokens_[k].value, m, d, time)) return false;
    next = k + 1;
    return true;
  }

  // "2020-08-21", "2020/08/21", "2020年8月21日", "2020. aug. 21.".
  bool yearMonthDay(size_t i, size_t& next, BoardTime& time) const {
    if (!isNumber(i, 4, 4)) return false;
    const int y = tokens_[i].value;
    size_t k = i + 1;
    // 年 marks the Chinese or Japanese order: 2020年8月21日 reads 8 and 月 through month, then 21 and 日
    // through day.
    if (isWord(k) && tokens_[k].word == "年") {
      ++k;
      const int m = month(k);
      if (m == 0) return false;
      const int d = day(k);
      if (d == 0 || !build(y, m, d, time)) return false;
      next = k;
      return true;
    }
    for (char32_t sep : {U'-', U'/', U'.'}) {
      // The same separator must appear twice; a date that fails build here ends the pattern
      // without trying the named-month form below.
      if (isMark(k, sep) && isNumber(k + 1, 1, 2) && isMark(k + 2, sep) && isNumber(k + 3, 1, 2)) {
        if (!build(y, tokens_[k + 1].value, tokens_[k + 3].value, time)) return false;
        next = k + 4;
        return true;
      }
    }
    // Remaining form: an optional dot, a month name and a day, as in 2020. aug. 21. where month
    // and day each take their own dot.
    skipMark(k, '.');
    const int m = month(k);
    if (m == 0) return false;
    const int d = day(k);
    if (d == 0 || !build(y, m, d, time)) return false;
    next = k;
    return true;
  }

  // "21.08.2020", "08/21/2020", "21-08-2020", "21.08.20".
  bool numeric(size_t i, size_t& next, BoardTime& time) const {
    // A four-digit first number never starts this pattern, so year-first dates are left to
    // yearMonthDay.
    if (!isNumber(i, 1, 2)) return false;
    for (char32_t sep : {U'.', U'/', U'-'}) {
      if (!(isMark(i + 1, sep) && isNumber(i + 2, 1, 2) && isMark(i + 3, sep) &&
            (isNumber(i + 4, 4, 4) || isNumber(i + 4, 2, 2))))
        continue;
      const int a = tokens_[i].value, b = tokens_[i + 2].value;
      // Two-digit years go through yearOf: 21.08.20 gives 2020.
      const int y = yearOf(tokens_[i + 4].value, tokens_[i + 4].digits);
      // Dots always mean day first; slashes and dashes follow the hint, and a number above 12
      // overrides it: with the hint off, 08/21/2020 has b = 21, so month 8 and day 21.
      bool monthFirst = sep != '.' && hints_.monthFirst;
      if (a > 12) monthFirst = false;
      // b is tested last, so when both numbers exceed 12 the month-first reading stands.
      if (b > 12) monthFirst = true;
      if (!build(y, monthFirst ? a : b, monthFirst ? b : a, time)) return false;
      next = i + 5;
      return true;
    }
    return false;
  }

  // "Today, 13:37", "Gestern, 09:12" (the page's day, or the day before).
  bool relative(size_t i, size_t& next, BoardTime& time) const {
    // Without a today in the hints, time.date keeps its default and only the time of day is found.
    if (!isWord(i)) return false;
    for (const auto& [word, offset] : kRelativeDays) {
      if (tokens_[i].word != word) continue;
      size_t k = i + 1;
      if (!hints_.today.empty()) {
        time.date = xbase::Date::fromYmd(hints_.today.year, hints_.today.month, hints_.today.day);
        // dayBefore handles month and year ends, so yesterday on 1 March steps back into February.
        if (offset < 0) time.date = dayBefore(time.date);
      }
      // Only a word that a time of day follows is a date: "hier" is a French
      // day and a German place.
      BoardTime probe;
      size_t after = k;
      // probe is discarded; find calls clock again from next, and only that call extends the match
      // over the time.
      clock(after, probe);
      if (!probe.hasTime()) return false;
      next = k;
      return true;
    }
    return false;
  }

  // On the first of a month the previous month's last day is the first of 31, 30, 29 and 28 that
  // fromYmd accepts; on 1 January it is 31 December of the year before.
  static xbase::Date dayBefore(const xbase::Date& d) {
    if (d.day > 1) return xbase::Date::fromYmd(d.year, d.month, d.day - 1);
    if (d.month > 1) {
      for (int day = 31; day >= 28; --day) {
        xbase::Date prev = xbase::Date::fromYmd(d.year, d.month - 1, day);
        if (!prev.empty()) return prev;
      }
    }
    return xbase::Date::fromYmd(d.year - 1, 12, 31);
  }

  // The time of day after a date: a few joining words or marks may stand
  // between ("at", "à", "um", "alle", "om", ",", "-", "(Fri)"), then h:mm or
  // h:mm:ss with am/pm, a.m./p.m. or 上午/下午.
  void clock(size_t& next, BoardTime& time) const {
    // Works on a copy of next and writes time and next only once a valid time is read, so a date
    // without a time keeps its end.
    size_t k = next;
    int half = 0;  // +1 pm, -1 am
    // At most five tokens are skipped before h:mm, such as the marks and the word fri of (Fri).
    for (int skipped = 0; skipped <= 4 && k < tokens_.size(); ++skipped) {
      if (isNumber(k, 1, 2) && isMark(k + 1, ':') && isNumber(k + 2, 2, 2)) break;
      const Token& t = tokens_[k];
      if (t.kind == Token::Word) {
        // An am/pm word before the time counts, as in 上午 9:30; a month-table key, shared prefixes
        // included, a word over 12 bytes or any number stops the search.
        if (const int h = halfOfDay(t.word); h != 0)
          half = h;
        else if (t.word.size() > 12 || monthTable().contains(t.word))
          return;
      } else if (t.kind != Token::Mark || t.mark == ':' || t.mark == '.') {
        return;
      }
      ++k;
    }
    // Minutes need exactly two digits, so 13:7 is no time.
    if (!(isNumber(k, 1, 2) && isMark(k + 1, ':') && isNumber(k + 2, 2, 2))) return;
    int h = tokens_[k].value, m = tokens_[k + 2].value, s = 0;
    k += 3;
    if (isMark(k, ':') && isNumber(k + 1, 2, 2)) {
      s = tokens_[k + 1].value;
      k += 2;
    }
    if (isWord(k) && halfOfDay(tokens_[k].word) != 0) {
      half = halfOfDay(tokens_[k].word);
      ++k;
    } else if (isWord(k) && (tokens_[k].word == "a" || tokens_[k].word == "p") && isMark(k + 1, '.') && isWord(k + 2) &&
               tokens_[k + 2].word == "m") {
      // a.m. tokenizes as a, a dot, m and a dot, since dots are marks; the last dot is optional.
      half = tokens_[k].word == "p" ? 1 : -1;
      k += 3;
      skipMark(k, '.');
    }
    if (half != 0) {
      if (h < 1 || h > 12) return;
      // 12 pm stays 12, 1 pm becomes 13, 12 am becomes 0; an hour outside 1-12 together with am or
      // pm gives no time.
      h = half > 0 ? (h % 12) + 12 : h % 12;
    }
    if (h > 23 || m > 59 || s > 59) return;
    time.hour = h;
    time.minute = m;
    time.second = s;
    next = k;
  }

  static int halfOfDay(const std::string& word) {
    if (word == "am" || word == "上午" || word == "午前") return -1;
    if (word == "pm" || word == "下午" || word == "午後") return 1;
    return 0;
  }

  std::vector<Token> tokens_;
  const DateHints& hints_;
};

// ok is only ever cleared, so one flag collects several calls; a range past the end or any
// non-digit gives 0 and clears it.
int digitsValue(std::string_view s, size_t at, size_t count, bool& ok) {
  int v = 0;
  if (at + count > s.size()) {
    ok = false;
    return 0;
  }
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') {
      ok = false;
      return 0;
    }
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

std::string BoardTime::timeText() const {
  // With no time set the text is midnight.
  if (!hasTime()) return "00:00:00";
  char buf[12];
  // Each part is written as two digits, 9 giving 09; only the first 8 of the 12 bytes are used.
  const auto two = [](char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
  };
  two(buf, hour);
  buf[2] = ':';
  two(buf + 3, minute);
  buf[5] = ':';
  two(buf + 6, second);
  return std::string(buf, 8);
}

std::optional<DateMatch> findBoardDate(std::string_view text, const DateHints& hints) {
  return Reader(text, hints).find();
}

// Only leading spaces and tabs are skipped; the date must fill bytes 0-9 as YYYY-MM-DD, and a tail
// that is no valid time leaves a date-only result.
std::optional<BoardTime> readIsoStamp(std::string_view stamp) {
  size_t at = 0;
  while (at < stamp.size() && (stamp[at] == ' ' || stamp[at] == '\t')) ++at;
  stamp.remove_prefix(at);
  bool ok = true;
  const int y = digitsValue(stamp, 0, 4, ok), m = digitsValue(stamp, 5, 2, ok), d = digitsValue(stamp, 8, 2, ok);
  // stamp[4] and stamp[7] are read only once ok holds, which means at least 10 bytes were there.
  if (!ok || stamp[4] != '-' || stamp[7] != '-') return std::nullopt;
  BoardTime t;
  t.date = xbase::Date::fromYmd(y, m, d);
  if (t.date.empty()) return std::nullopt;
  // 2020-08-21T13:37:05Z gives 13:37:05; without ':' at byte 16 the seconds stay 0, and anything
  // after the time is ignored.
  if (stamp.size() >= 16 && (stamp[10] == 'T' || stamp[10] == ' ') && stamp[13] == ':') {
    bool clockOk = true;
    const int h = digitsValue(stamp, 11, 2, clockOk), mi = digitsValue(stamp, 14, 2, clockOk);
    int s = 0;
    if (stamp.size() >= 19 && stamp[16] == ':') s = digitsValue(stamp, 17, 2, clockOk);
    if (clockOk && h <= 23 && mi <= 59 && s <= 59) {
      t.hour = h;
      t.minute = mi;
      t.second = s;
    }
  }
  return t;
}

// At most 12 digits, with no sign or fraction, so the total fits int64; the time of day comes
// straight from the seconds, with no time zone applied.
std::optional<BoardTime> readUnixTime(std::string_view seconds) {
  while (!seconds.empty() && (seconds.front() == ' ' || seconds.front() == '\t')) seconds.remove_prefix(1);
  if (seconds.empty() || seconds.size() > 12) return std::nullopt;
  int64_t s = 0;
  for (char c : seconds) {
    if (c < '0' || c > '9') return std::nullopt;
    s = s * 10 + (c - '0');
  }
  // Days since 1970-01-01 to a civil date (proleptic Gregorian).
  int64_t days = s / 86400 + 719468;
  // Traced for s = 0: days 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, giving day 1, month
  // 1 and year 1970.
  const int64_t era = days / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months run from March (mp 0) to February (mp 11), so January and February add one to the year.
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  BoardTime t;
  t.date = xbase::Date::fromYmd(y, m, d);
  if (t.date.empty()) return std::nullopt;
  // The remainder within the day: 86399 gives 23:59:59.
  const int64_t rest = s % 86400;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

// Folds each character the way words are folded and drops trailing dots, so Sept. gives 9 and
// Juil. gives 7; an unknown word or a prefix two months share gives 0.
int monthOfWord(std::string_view word) {
  std::string folded;
  for (size_t i = 0; i < word.size();) core::appendUtf8(folded, fold(core::nextCodePoint(word, i)));
  while (!folded.empty() && folded.back() == '.') folded.pop_back();
  const auto& table = monthTable();
  auto it = table.find(folded);
  return it == table.end() ? 0 : it->second;
}

}  // namespace postkeep::fetch

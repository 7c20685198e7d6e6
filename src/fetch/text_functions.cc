/*
 * String helpers for the page parser: searches on memchr and memmem, text between markers,
 * replace-all, stripping of entities and colour markup from code and titles, trimming, and
 * xBase-style conversions. findFrom is the search the others build on; it returns npos instead of
 * failing on a start past the end. Several helpers return string_views into their input, so the
 * input must outlive the result.
 */
#include "fetch/text_functions.h"

#include <cstring>

namespace postkeep::fetch {

size_t findFrom(std::string_view hay, std::string_view needle, size_t from) {
  // The length test is written as needle size against size minus from, so it cannot overflow. An
  // empty needle matches at from, even at the very end.
  if (from > hay.size() || needle.size() > hay.size() - from) return std::string_view::npos;
  if (needle.empty()) return from;
  const char* base = hay.data();
  const void* hit;
  if (needle.size() == 1) {
    hit = std::memchr(base + from, needle[0], hay.size() - from);
  } else {
    hit = memmem(base + from, hay.size() - from, needle.data(), needle.size());
  }
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - base) : std::string_view::npos;
}

bool contains(std::string_view hay, std::string_view needle) {
  return findFrom(hay, needle) != std::string_view::npos;
}

// Offsets are appended to out without clearing it. Example: "ab" in "ababab" gives 0 and 4; the
// match at 2, directly after the first, is skipped.
void markerOffsets(std::string_view marker, std::string_view text, std::vector<size_t>& out) {
  if (marker.empty()) return;
  size_t at = findFrom(text, marker, 0);
  while (at != std::string_view::npos) {
    out.push_back(at);
    // The search resumes one byte past the end of the match.
    at = findFrom(text, marker, at + marker.size() + 1);
  }
}

// Turns the offsets into 1-based positions, so offset 0 becomes 1.
std::vector<size_t> MARKERPOS(std::string_view marker, std::string_view text) {
  std::vector<size_t> positions;
  markerOffsets(marker, text, positions);
  for (size_t& p : positions) ++p;
  return positions;
}

// An empty view comes back both when a marker is missing and when nothing lies between the
// markers. close is sought only after the end of open.
std::string_view between(std::string_view text, std::string_view open, std::string_view close, size_t from) {
  size_t start = findFrom(text, open, from);
  if (start == std::string_view::npos) return {};
  start += open.size();
  size_t end = findFrom(text, close, start);
  if (end == std::string_view::npos) return {};
  return text.substr(start, end - start);
}

// occurrence counts matches of open from 1, each search starting past the previous match; an empty
// open advances one byte at a time. before and after stay empty unless a result is found. Example:
// "[a][b]" with "[" and "]" and occurrence 2 gives "b", before "[a]", after "".
std::string TEXTBETWEEN(std::string_view text, std::string_view open, std::string_view close, int occurrence,
                        std::string* before, std::string* after) {
  if (before) before->clear();
  if (after) after->clear();
  if (occurrence < 1) return {};
  size_t at = std::string_view::npos;
  size_t from = 0;
  for (int i = 0; i < occurrence; ++i) {
    at = findFrom(text, open, from);
    if (at == std::string_view::npos) return {};
    from = at + (open.empty() ? 1 : open.size());
  }
  size_t start = at + open.size();
  size_t end = findFrom(text, close, start);
  if (end == std::string_view::npos) return {};
  if (before) before->assign(text.substr(0, at));
  if (after) after->assign(text.substr(end + close.size()));
  return std::string(text.substr(start, end - start));
}

// Returns the count of replacements. Matches are leftmost and non-overlapping, and inserted text
// is never searched again. Example: "aaa" with "aa" to "b" gives "ba" and 1.
size_t replaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return 0;
  size_t at = findFrom(text, what, 0);
  if (at == std::string_view::npos) return 0;
  size_t count = 0;
  // Equal lengths are patched in place; otherwise a new string is built and swapped in.
  if (with.size() == what.size()) {
    while (at != std::string_view::npos) {
      std::memcpy(text.data() + at, with.data(), with.size());
      ++count;
      at = findFrom(text, what, at + what.size());
    }
    return count;
  }
  std::string out;
  out.reserve(with.size() > what.size() ? text.size() + text.size() / 8 : text.size());
  size_t done = 0;
  while (at != std::string_view::npos) {
    out.append(text, done, at - done);
    out.append(with);
    ++count;
    done = at + what.size();
    at = findFrom(text, what, done);
  }
  out.append(text, done, std::string::npos);
  text.swap(out);
  return count;
}

namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The entities of a title or code text with what they stand for. "&amp;" is
// among them: no other replacement yields '&' or ';', so decoding all in one
// left-to-right pass equals decoding "&amp;" after the others.
struct Entity {
  std::string_view text;
  char to;
};
constexpr Entity kEntities[] = {
    {"&#123;", '{'}, {"&#125;", '}'}, {"&#40;", '('}, {"&#41;", ')'}, {"&#91;", '['}, {"&#93;", ']'},
    {"&nbsp;", ' '}, {"&quot;", '"'}, {"&lt;", '<'},  {"&gt;", '>'},  {"&amp;", '&'},
};

// Colour markup of coloured code and titles, removed in this order.
constexpr std::string_view kColourMarkup[] = {
    "<span",   "#0000FF", "#BF0040", "#00C800", "#000000", "#B900B9",       "#ff0000",
    "#0000ff", "#00D7D7", ";\">",    "</span>", "</div>",  "style=\"color:",
};

}  // namespace

void STRIPCODETAG(std::string& text) {
  replaceAll(text, "<br />", "\r\n");
  for (std::string_view markup : kColourMarkup) replaceAll(text, markup, "");

  // Entities, then C3 BF and the no-break space C2 A0, in one pass: none of
  // these replacements can form or break another.
  size_t i = 0;
  const size_t n = text.size();
  size_t w = 0;
  char* d = text.data();
  // The rewrite works in place: every replacement is shorter than its match, so w never passes i
  // and no unread byte is overwritten.
  while (i < n) {
    const char c = d[i];
    // An '&' that starts no listed entity is copied unchanged.
    if (c == '&') {
      std::string_view rest(d + i, n - i);
      bool hit = false;
      for (const Entity& e : kEntities) {
        if (rest.starts_with(e.text)) {
          d[w++] = e.to;
          i += e.text.size();
          hit = true;
          break;
        }
      }
      if (hit) continue;
    } else if ((c == '\xC3' && i + 1 < n && d[i + 1] == '\xBF') || (c == '\xC2' && i + 1 < n && d[i + 1] == '\xA0')) {
      d[w++] = ' ';
      i += 2;
      continue;
    }
    d[w++] = c;
    ++i;
  }
  text.resize(w);
}

// Each cut only shortens the body and trims trailing blanks, so the earliest marker present wins
// whatever the list order.
void EOFBODY(std::string& body) {
  static constexpr std::string_view kEnds[] = {
      "<dl class=\"postprofile\" id=\"",
      "<div class=\"notice\"",
      "<div id='list_thanks",
      "<div class=\"back2top\">",
  };
  for (std::string_view end : kEnds) {
    size_t at = findFrom(body, end, 0);
    if (at == std::string_view::npos) continue;
    body.resize(at);
    body.resize(rtrimBlanks(body).size());
  }
}

// First line up to CR or LF. A longer line is broken at the last blank within width plus one
// bytes. Without such a blank, it is broken at width, moved back over UTF-8 continuation bytes so
// no character is split. Example: "abc def" at width 5 gives "abc".
std::string_view firstLayoutLine(std::string_view text, size_t width) {
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  if (line.size() <= width) return line;
  const size_t blank = line.substr(0, width + 1).rfind(' ');
  if (blank != std::string_view::npos && blank > 0) return line.substr(0, blank);
  size_t cut = width;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut);
}

// Only spaces are trimmed here, while ltrimWhite also drops tab, CR and LF; trimBoth combines the
// two.
std::string_view rtrimBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

std::string_view ltrimWhite(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && isWhite(text[start])) ++start;
  return text.substr(start);
}

std::string_view trimBoth(std::string_view text) { return rtrimBlanks(ltrimWhite(text)); }

// Reads an optional sign, digits and a fraction after '.', stopping at the first other character;
// no exponent is read and no digits give 0. Example: "  -12.5x" gives -12.5.
double VAL(std::string_view text) {
  std::string_view t = ltrimWhite(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    negative = t[i] == '-';
    ++i;
  }
  double value = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') value = value * 10 + (t[i++] - '0');
  if (i < t.size() && t[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      value += (t[i++] - '0') * scale;
      scale /= 10;
    }
  }
  return negative ? -value : value;
}

// The magnitude is formed unsigned so that the lowest long long needs no negation. Example: -7 at
// width 4 gives "-007"; 12345 at width 4 gives "****".
std::string STRZERO(long long value, int width) {
  if (width <= 0) return {};
  const bool negative = value < 0;
  unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  const size_t room = static_cast<size_t>(width) - (negative ? 1 : 0);
  if (digits.size() > room || (negative && width < 2)) return std::string(static_cast<size_t>(width), '*');
  std::string out = negative ? "-" : "";
  out.append(room - digits.size(), '0');
  out += digits;
  return out;
}

// from is 1-based. 0 or a start past the end gives an empty view; a count running past the end is
// cut short by substr.
std::string_view columns(std::string_view text, size_t from, size_t count) {
  if (from == 0 || from > text.size()) return {};
  return text.substr(from - 1, count);
}

// Only A to Z change; bytes above 127 stay as they are.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// When the first layout line, up to 90 bytes, holds a div class opening, that text is removed
// wherever it occurs before the markup is stripped.
std::string codeBoxText(std::string code) {
  std::string_view first = trimBoth(firstLayoutLine(code, 90));
  if (contains(first, "<div class=")) {
    // Copied first because first is a view into code, which replaceAll is about to rewrite.
    std::string line(first);
    replaceAll(code, line, "");
    code = std::string(trimBoth(code));
  }
  STRIPCODETAG(code);
  return std::string(trimBoth(code));
}

}  // namespace postkeep::fetch

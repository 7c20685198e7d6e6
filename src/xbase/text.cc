#include "xbase/text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace postkeep::xbase {

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperAscii(c);
  return out;
}

std::string_view trimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

std::string_view trimBlanks(std::string_view text) {
  text = trimRight(text);
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

size_t utf8CutPoint(std::string_view text, size_t width) {
  if (text.size() <= width) return text.size();
  // Walk back over at most three continuation bytes to the lead byte.
  size_t lead = width;
  int steps = 0;
  while (lead > 0 && steps < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
    --lead;
    ++steps;
  }
  if (lead == width) return width;  // the cut falls on a character boundary
  unsigned char b = static_cast<unsigned char>(text[lead]);
  size_t seq = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (seq == 0 || lead + seq <= width) return width;  // not UTF-8 there: plain byte cut
  for (size_t i = lead + 1; i < lead + seq && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return width;
  return lead;
}

namespace {

inline unsigned char foldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool equalFolded(const unsigned char* t, const unsigned char* w, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (foldAscii(t[i]) != w[i]) return false;
  return true;
}

}  // namespace

bool containsNoCase(std::string_view text, std::string_view word) {
  size_t m = word.size();
  if (m == 0) return true;
  if (text.size() < m) return false;
  std::string folded(word);
  for (char& c : folded) c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* w = reinterpret_cast<const unsigned char*>(folded.data());
  size_t last = text.size() - m;  // last possible start
  size_t at = 0;
#if defined(__SSE2__)
  // Candidates where the first and the last byte of the word match, sixteen
  // starts at a time. OR 0x20 folds letters; for other bytes it may let a
  // false candidate through, which the full comparison then rejects.
  auto is_letter = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
  const __m128i or_first = _mm_set1_epi8(static_cast<char>(is_letter(w[0]) ? 0x20 : 0));
  const __m128i or_last = _mm_set1_epi8(static_cast<char>(is_letter(w[m - 1]) ? 0x20 : 0));
  const __m128i first = _mm_set1_epi8(static_cast<char>(w[0]));
  const __m128i lastc = _mm_set1_epi8(static_cast<char>(w[m - 1]));
  for (; at + 16 <= last + 1; at += 16) {
    __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at)), or_first);
    __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at + m - 1)), or_last);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastc))));
    while (mask != 0) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (equalFolded(t + at + bit, w, m)) return true;
      mask &= mask - 1;
    }
  }
#endif
  for (; at <= last; ++at)
    if (foldAscii(t[at]) == w[0] && equalFolded(t + at, w, m)) return true;
  return false;
}

}  // namespace postkeep::xbase

// Page text functions: the small byte-level text tools the page parser, the
// date readers, the post store and the body cleaning are built on. Every
// function works on raw page bytes (no UTF-8 validity is assumed).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace postkeep::fetch {

// Every 1-based position of `marker` in `text`, ascending. After a match at
// p the search goes on at p + length(marker) + 1, so an occurrence starting
// right behind the previous one is not listed. An empty marker gives none.
std::vector<size_t> MARKERPOS(std::string_view marker, std::string_view text);

// The same positions, 0-based, appended to `out` (the parser's form).
void markerOffsets(std::string_view marker, std::string_view text, std::vector<size_t>& out);

// The text after the `occurrence`-th `open` and before the first `close`
// following it; empty when `open` occurs fewer times or no `close` follows.
// `before` and `after` receive the text before that `open` and the text after
// that `close` (both empty when nothing was found).
std::string TEXTBETWEEN(std::string_view text, std::string_view open, std::string_view close,
                        int occurrence = 1, std::string* before = nullptr, std::string* after = nullptr);

// The same cut as a view into `text` (no copy); empty when not found.
std::string_view between(std::string_view text, std::string_view open, std::string_view close,
                         size_t from = 0);

// Turns the markup of a title or code text into plain text, in place:
// "<br />" to CR LF, then the colour markup removed, then the entities
// (&#123; &#125; &#40; &#41; &#91; &#93; &nbsp; &quot; &lt; &gt;, and &amp;
// last so that "&amp;lt;" stays "&lt;"), then the bytes C3 BF and the
// no-break space C2 A0 to one blank each.
void STRIPCODETAG(std::string& text);

// A code box's text as the code list keeps it: a first line (laid out 90
// bytes wide) that holds `<div class=` removed, STRIPCODETAG applied, white
// space trimmed at both ends.
std::string codeBoxText(std::string code);

// Cuts a post body before the page elements that follow a post's content
// (profile box of the next post, edit notice, thanks list, back-to-top link),
// removing trailing blanks after each cut.
void EOFBODY(std::string& body);

// --- xBase-style text helpers -----------------------------------------------

// Position of `needle` in `hay` at or after `from`, std::string_view::npos when none.
size_t findFrom(std::string_view hay, std::string_view needle, size_t from = 0);
// Replaces every occurrence of `what` by `with` (left to right, the result is
// not searched again). Returns the number of replacements.
size_t replaceAll(std::string& text, std::string_view what, std::string_view with);
bool contains(std::string_view hay, std::string_view needle);

// The first line of a text laid out `width` bytes wide (xBase MEMOLINE(text,
// width, 1) without its padding): up to the first line break, wrapped at the
// last blank within the width, or cut at the width but never inside a UTF-8
// character.
std::string_view firstLayoutLine(std::string_view text, size_t width);

// Trailing blanks removed.
std::string_view rtrimBlanks(std::string_view text);
// Leading blanks, tabs, CRs and LFs removed.
std::string_view ltrimWhite(std::string_view text);
// Both: leading white space and trailing blanks.
std::string_view trimBoth(std::string_view text);

// The numeric value of a text as xBase reads it: leading white space skipped,
// an optional sign, digits and an optional fraction; reading stops at the
// first byte that cannot continue the number; nothing readable gives 0.
double VAL(std::string_view text);

// `value` as `width` digits with leading zeros; a value that does not fit is
// written as `width` asterisks.
std::string STRZERO(long long value, int width);

// Columns `from`..`from`+`count`-1 (1-based) of the text, shorter or empty
// where the text ends first.
std::string_view columns(std::string_view text, size_t from, size_t count);

// ASCII lower case.
std::string lowerAscii(std::string_view text);

}  // namespace postkeep::fetch

// Character references of HTML text (declared in html_tree.h).
#include <unordered_map>

#include "core/text_encoding.h"
#include "fetch/html_tree.h"

namespace postkeep::fetch::html {
namespace {

// The names of U+00A0 to U+00FF, in order.
constexpr std::string_view kLatin1[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// Greek letters from U+0391 (capitals) and U+03B1 (small); U+03A2 has none.
constexpr std::string_view kGreek[25] = {
    "alpha", "beta",   "gamma",   "delta", "epsilon", "zeta",    "eta",   "theta", "iota",
    "kappa", "lambda", "mu",      "nu",    "xi",      "omicron", "pi",    "rho",   "sigmaf",
    "sigma", "tau",    "upsilon", "phi",   "chi",     "psi",     "omega",
};

// Named references outside the two ordered tables, with their code points written in decimal.
constexpr std::pair<std::string_view, char32_t> kOthers[] = {
    {"quot", 34},     {"amp", 38},       {"apos", 39},     {"lt", 60},       {"gt", 62},       {"OElig", 338},
    {"oelig", 339},   {"Scaron", 352},   {"scaron", 353},  {"Yuml", 376},    {"fnof", 402},    {"circ", 710},
    {"tilde", 732},   {"thetasym", 977}, {"upsih", 978},   {"piv", 982},     {"ensp", 8194},   {"emsp", 8195},
    {"thinsp", 8201}, {"zwnj", 8204},    {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},    {"ndash", 8211},
    {"mdash", 8212},  {"lsquo", 8216},   {"rsquo", 8217},  {"sbquo", 8218},  {"ldquo", 8220},  {"rdquo", 8221},
    {"bdquo", 8222},  {"dagger", 8224},  {"Dagger", 8225}, {"bull", 8226},   {"hellip", 8230}, {"permil", 8240},
    {"prime", 8242},  {"Prime", 8243},   {"lsaquo", 8249}, {"rsaquo", 8250}, {"oline", 8254},  {"frasl", 8260},
    {"euro", 8364},   {"image", 8465},   {"weierp", 8472}, {"real", 8476},   {"trade", 8482},  {"alefsym", 8501},
    {"larr", 8592},   {"uarr", 8593},    {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},   {"crarr", 8629},
    {"lArr", 8656},   {"uArr", 8657},    {"rArr", 8658},   {"dArr", 8659},   {"hArr", 8660},   {"forall", 8704},
    {"part", 8706},   {"exist", 8707},   {"empty", 8709},  {"nabla", 8711},  {"isin", 8712},   {"notin", 8713},
    {"ni", 8715},     {"prod", 8719},    {"sum", 8721},    {"minus", 8722},  {"lowast", 8727}, {"radic", 8730},
    {"prop", 8733},   {"infin", 8734},   {"ang", 8736},    {"and", 8743},    {"or", 8744},     {"cap", 8745},
    {"cup", 8746},    {"int", 8747},     {"there4", 8756}, {"sim", 8764},    {"cong", 8773},   {"asymp", 8776},
    {"ne", 8800},     {"equiv", 8801},   {"le", 8804},     {"ge", 8805},     {"sub", 8834},    {"sup", 8835},
    {"nsub", 8836},   {"sube", 8838},    {"supe", 8839},   {"oplus", 8853},  {"otimes", 8855}, {"perp", 8869},
    {"sdot", 8901},   {"lceil", 8968},   {"rceil", 8969},  {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001},
    {"rang", 9002},   {"loz", 9674},     {"spades", 9824}, {"clubs", 9827},  {"hearts", 9829}, {"diams", 9830},
};

// Built once, on the first call. The map is never freed and its keys are string_views, so every
// key string must outlive it: the table strings are constexpr and the capital Greek names live in
// a static array.
const std::unordered_map<std::string_view, char32_t>& names() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string_view, char32_t>();
    // Index i of kLatin1 is code point 0xA0 + i; for example, "copy" at index 9 gives 0xA9.
    for (size_t i = 0; i < 96; ++i) t->emplace(kLatin1[i], static_cast<char32_t>(0xA0 + i));
    static std::string capitals[25];
    for (size_t i = 0; i < 25; ++i) {
      // sigmaf gets only a small entry, at 0x3B1 + 17 = 0x3C2; its capital slot, U+03A2, is left
      // out.
      if (kGreek[i] != "sigmaf") {
        capitals[i] = std::string(kGreek[i]);
        // Subtracting 32 turns an ASCII small letter into its capital, so "delta" becomes "Delta"
        // for 0x391 + 3 = U+0394.
        capitals[i][0] = static_cast<char>(capitals[i][0] - 32);
        t->emplace(capitals[i], static_cast<char32_t>(0x391 + i));
      }
      t->emplace(kGreek[i], static_cast<char32_t>(0x3B1 + i));
    }
    // emplace keeps the first entry for a name, so a name already added from the ordered tables is
    // never replaced.
    for (const auto& [name, cp] : kOthers) t->emplace(name, cp);
    return t;
  }();
  return *table;
}

// Code points 0x80-0x9F in references mean what code page 1252 puts there.
constexpr char32_t kC1[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
                              0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                              0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

// ASCII only, so the locale and the high bytes of UTF-8 never count as name characters.
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Reads the reference at text[at] == '&'; returns its length, 0 for none.
size_t reference(std::string_view text, size_t at, char32_t& cp) {
  size_t i = at + 1;
  // A '#' makes the reference numeric: decimal, or hex after an x or X.
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    // digits marks where the digits begin, so a reference without any, such as "&#;" or "&#x", is
    // rejected below.
    const size_t digits = i;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int d = -1;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      if (d < 0) break;
      // Growth stops once value passes 0x10FFFF, but the digits are still consumed. For example,
      // "&#99999999;" stops at 9999999 and takes its full length, and that value becomes U+FFFD
      // below.
      if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (i == digits) return 0;
    // For numeric references the semicolon is optional; it is consumed when present.
    if (i < text.size() && text[i] == ';') ++i;
    // For example, &#150; is 0x96, and kC1[0x16] gives 0x2013.
    if (value >= 0x80 && value <= 0x9F) value = kC1[value - 0x80];
    // No NUL, no other control character but tab and line ends, no surrogate.
    const bool control = value < 0x20 && value != '\t' && value != '\n' && value != '\r' && value != '\f';
    // This check comes after the remap, so it sees the final value.
    if (control || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    cp = value;
    return i - at;
  }
  // The run of letters and digits is cut at 10 and looked up whole, so "&copy2024" matches no name
  // and stays as text.
  const size_t start = i;
  while (i < text.size() && isAlnum(text[i]) && i - start < 10) ++i;
  const std::string_view name = text.substr(start, i - start);
  auto it = names().find(name);
  if (it == names().end()) return 0;
  const bool semicolon = i < text.size() && text[i] == ';';
  // Without the semicolon only the oldest names count, as browsers read them.
  if (!semicolon && it->second > 0xFF) return 0;
  cp = it->second;
  return i + (semicolon ? 1 : 0) - at;
}

}  // namespace

// Text between references is copied unchanged and each reference is appended as UTF-8; an '&' that
// starts no reference stays in place and the search resumes after it.
std::string decodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    char32_t cp = 0;
    const size_t length = reference(text, at, cp);
    if (length == 0) continue;
    out.append(text, done, at - done);
    core::appendUtf8(out, cp);
    done = at + length;
    // Setting at to the last consumed character makes the loop's at + 1 resume right after the
    // reference, so "&amp;lt;" decodes once, to "&lt;".
    at = done - 1;
  }
  out.append(text, done, std::string_view::npos);
  return out;
}

}  // namespace postkeep::fetch::html

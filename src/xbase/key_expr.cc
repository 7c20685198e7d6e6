/*
 * Compiles the text of an index key expression against a record layout into a tree of immutable
 * nodes, and turns one record buffer or one seek text into key bytes with it. Parser reads the
 * text by recursive descent and builds a node for each field, literal, function or "+" chain,
 * checking argument types as it goes. KeyExpr::compile then fixes the key's type and length from
 * the top node. eval asks that node for bytes, a double or eight date characters, and numeric and
 * date results pass through numericKey so that byte order matches value order.
 */
#include "xbase/key_expr.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xbase/date.h"
#include "xbase/error.h"

namespace postkeep::xbase {

// Keys of FoxPro compact tags are at most 240 bytes long.
static constexpr size_t kMaxKeyLength = 240;

std::string numericKey(double value) {
  if (value == 0.0 || std::isnan(value)) value = 0.0;  // one key for +0, -0 (and NaN)
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // Negatives have every bit inverted, so a larger magnitude sorts lower. Positives get the sign
  // bit set, so they sort above all negatives. Example: 1.0 (3FF0…) becomes BFF0…, and -1.0
  // (BFF0…) becomes 400FFF…, so -1 sorts first.
  bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
  std::string key(8, '\0');
  // Most significant byte first, so a plain byte comparison of two keys orders them as the
  // numbers.
  for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(bits >> (56 - 8 * i));
  return key;
}

double numericKeyValue(std::string_view key8) {
  if (key8.size() != 8) throw Error(Error::Code::Usage, "a numeric key has 8 bytes");
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<uint8_t>(key8[i]);
  // Undoes numericKey: a set top bit marks a former positive, so only that bit is cleared;
  // otherwise every bit is inverted back. The zero key 80 00… gives 0.0.
  bits = (bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits;
  return std::bit_cast<double>(bits);
}

namespace {

// "YYYYMMDD" to its Julian day number; anything else (the blank date) is 0.
double dateTextToJulian(const char* text) {
  int v[8];
  for (int i = 0; i < 8; ++i) {
    // A blank date ("        ") stops here at its first byte and gets day 0.
    if (text[i] < '0' || text[i] > '9') return 0.0;
    v[i] = text[i] - '0';
  }
  const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int m = v[4] * 10 + v[5];
  const int d = v[6] * 10 + v[7];
  // Only ranges are checked: day 31 passes for every month, and year 0 or month 13 gives 0.
  if (y == 0 || m < 1 || m > 12 || d < 1 || d > 31) return 0.0;
  // Not through Date: keys of impossible days (31 February) must stay as
  // they always were.
  return static_cast<double>(Date{y, m, d}.julianDay());
}

// The xBase STR() picture: right-aligned in `width`, `decimals` places, rounded
// half away from zero; asterisks when the number does not fit.
std::string formatNumber(double value, int width, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // std::round rounds half away from zero: 12.5 with 0 decimals gives 13, and -12.5 gives -13.
  double rounded = std::round(value * scale) / scale;
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, rounded);
  // snprintf pads to at least `width` but may need more, and it returns the full length even when
  // truncated. Example: 12345 in width 4 gives n = 5, so the result is "****".
  if (n < 0 || n > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

namespace {

// One node of a compiled expression. Character nodes append their bytes,
// numeric nodes give a double, date nodes give their eight characters.
struct Node {
  KeyType type = KeyType::Character;
  uint16_t width = 0;  // bytes appended by a character node
  virtual ~Node() = default;
  // The defaults give an empty, zero or blank result. The parser's type checks decide which of the
  // three calls a node receives.
  virtual void append(const uint8_t*, std::string&) const {}
  virtual double number(const uint8_t*) const { return 0.0; }
  virtual void date(const uint8_t*, char* out8) const { std::memset(out8, ' ', 8); }
};

using NodePtr = std::shared_ptr<const Node>;

struct CharField : Node {
  uint32_t offset;
  CharField(uint32_t off, uint16_t len) : offset(off) { width = len; }
  void append(const uint8_t* rec, std::string& out) const override {
    out.append(reinterpret_cast<const char*>(rec + offset), width);
  }
};

struct NumField : Node {
  uint32_t offset;
  uint8_t length, decimals;
  NumField(uint32_t off, uint8_t len, uint8_t dec) : offset(off), length(len), decimals(dec) {
    type = KeyType::Numeric;
  }
  double number(const uint8_t* rec) const override {
    char buf[256];
    // `length` is a uint8_t, so at most 255 bytes plus the terminator fit in buf.
    std::memcpy(buf, rec + offset, length);
    buf[length] = '\0';
    char* end = nullptr;
    // strtod skips leading blanks, so "  12.50" reads 12.5.
    const double v = std::strtod(buf, &end);
    return end == buf ? 0.0 : v;  // blanks (or "***") read as 0
  }
};

struct DateField : Node {
  uint32_t offset;
  explicit DateField(uint32_t off) : offset(off) { type = KeyType::Date; }
  void date(const uint8_t* rec, char* out8) const override {
    const char* p = reinterpret_cast<const char*>(rec + offset);
    bool digits = true;
    // Any non-digit, as in a blank date field, gives eight blanks, and dateTextToJulian maps those
    // to day 0.
    for (int i = 0; i < 8; ++i) digits = digits && p[i] >= '0' && p[i] <= '9';
    if (digits)
      std::memcpy(out8, p, 8);
    else
      std::memset(out8, ' ', 8);
  }
};

struct Literal : Node {
  std::string text;
  explicit Literal(std::string t) : text(std::move(t)) { width = static_cast<uint16_t>(text.size()); }
  void append(const uint8_t*, std::string& out) const override { out += text; }
};

// STR(n, width, decimals); STRZERO is the same with leading zeros.
struct StrFn : Node {
  NodePtr arg;
  int decimals;
  bool zeros;
  StrFn(NodePtr a, int w, int d, bool z) : arg(std::move(a)), decimals(d), zeros(z) {
    width = static_cast<uint16_t>(w);
  }
  void append(const uint8_t* rec, std::string& out) const override {
    std::string s = formatNumber(arg->number(rec), width, decimals);
    // Example: -12 in width 5 formats as "  -12". The blanks become zeros ("00-12"), then the sign
    // swaps to the front ("-0012"). 12 gives "00012". Asterisks are left as they are.
    if (zeros && s[0] != '*') {
      const size_t digits = s.find_first_not_of(' ');
      const bool negative = s[digits] == '-';
      for (size_t i = 0; i < digits; ++i) s[i] = '0';
      if (negative) {  // "-0012": the sign goes in front of the zeros
        s[digits] = '0';
        s[0] = '-';
      }
    }
    out += s;
  }
};

struct DtosFn : Node {
  NodePtr arg;
  explicit DtosFn(NodePtr a) : arg(std::move(a)) { width = 8; }
  void append(const uint8_t* rec, std::string& out) const override {
    char buf[8];
    arg->date(rec, buf);
    out.append(buf, 8);
  }
};

struct UpperFn : Node {
  NodePtr arg;
  explicit UpperFn(NodePtr a) : arg(std::move(a)) { width = arg->width; }
  void append(const uint8_t* rec, std::string& out) const override {
    // Only the bytes this argument appends are uppercased, not earlier parts of a concatenation.
    // Bytes outside a to z stay unchanged.
    const size_t from = out.size();
    arg->append(rec, out);
    for (size_t i = from; i < out.size(); ++i)
      if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
};

struct Concat : Node {
  std::vector<NodePtr> parts;
  explicit Concat(std::vector<NodePtr> p) : parts(std::move(p)) {
    size_t w = 0;
    for (const NodePtr& n : parts) w += n->width;
    // Saturating rather than wrapping means an overlong sum still fails compile's 240-byte check.
    // Otherwise a total of 65546 would wrap to 10.
    width = static_cast<uint16_t>(std::min<size_t>(w, 0xFFFF));
  }
  void append(const uint8_t* rec, std::string& out) const override {
    for (const NodePtr& n : parts) n->append(rec, out);
  }
};

bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Recursive-descent parser of the expression grammar:
//   expr := term { "+" term }
//   term := field | string | FUNC "(" args ")"
class Parser {
 public:
  Parser(std::string_view text, const RecordLayout& layout) : text_(text), layout_(layout) {}

  NodePtr parseAll() {
    NodePtr n = expr();
    skipBlanks();
    // Text left over after a complete expression is an error that quotes the rest.
    if (pos_ != text_.size()) fail("unexpected \"" + std::string(text_.substr(pos_)) + "\"");
    return n;
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw Error(Error::Code::Usage, "index key expression \"" + std::string(text_) + "\": " + why);
  }

 private:
  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool accept(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!accept(c)) fail(std::string("\"") + c + "\" expected");
  }

  NodePtr expr() {
    std::vector<NodePtr> parts{term()};
    while (accept('+')) parts.push_back(term());
    // A lone term keeps its own type, so a bare N or D field gives a numeric or date key. A "+"
    // chain must be all character parts, so DTOS(d)+name is accepted but n+name is not.
    if (parts.size() == 1) return parts[0];
    for (const NodePtr& p : parts)
      if (p->type != KeyType::Character) fail("\"+\" joins character values only");
    return std::make_shared<Concat>(std::move(parts));
  }

  int integer() {
    skipBlanks();
    const size_t start = pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    // Three digits at most keeps atoi far from overflow. Callers range-check the 0 to 999 value.
    if (start == pos_ || pos_ - start > 3) fail("a small whole number expected");
    return std::atoi(std::string(text_.substr(start, pos_ - start)).c_str());
  }

  NodePtr term() {
    skipBlanks();
    if (pos_ >= text_.size()) fail("a value expected");
    const char c = text_[pos_];
    if (c == '"' || c == '\'') {
      // Either quote opens a literal and the next copy of the same quote closes it, with no
      // escapes, so 'a"b' is the three bytes a"b.
      const size_t end = text_.find(c, pos_ + 1);
      if (end == std::string_view::npos) fail("unterminated string");
      std::string lit(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return std::make_shared<Literal>(std::move(lit));
    }
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_')) fail("a name expected");
    const size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    const std::string_view name = text_.substr(start, pos_ - start);
    // accept skips blanks first, so "UPPER (x)" is still a call. A name without "(" is looked up
    // as a field.
    if (accept('(')) return call(name);
    return field(name);
  }

  NodePtr field(std::string_view name) {
    for (const FieldSlot& slot : layout_.fields) {
      // The first field whose name matches, ignoring ASCII case, decides. Types other than C, N
      // and D are refused.
      if (!equalsNoCaseAscii(slot.def.name, name)) continue;
      switch (slot.def.type) {
        case 'C':
          return std::make_shared<CharField>(slot.offset, slot.def.length);
        case 'N':
          return std::make_shared<NumField>(slot.offset, slot.def.length, slot.def.decimals);
        case 'D':
          return std::make_shared<DateField>(slot.offset);
        default:
          fail("field " + slot.def.name + " of type " + slot.def.type + " cannot be indexed");
      }
    }
    fail("no field named " + std::string(name));
  }

  NodePtr call(std::string_view fn) {
    // The argument is a whole expression, so UPPER(a+b) is allowed. Only whole numbers may follow
    // it after commas.
    NodePtr arg = expr();
    std::vector<int> nums;
    while (accept(',')) nums.push_back(integer());
    expect(')');
    auto needType = [&](KeyType t, const char* what) {
      if (arg->type != t) fail(std::string(fn) + "() takes " + what);
    };
    if (equalsNoCaseAscii(fn, "STRZERO") || equalsNoCaseAscii(fn, "STR")) {
      needType(KeyType::Numeric, "a number");
      const bool zero = equalsNoCaseAscii(fn, "STRZERO");
      int width = 10, decimals = 0;
      // With no numbers, an N field argument gives its own length and decimals. With one number,
      // decimals stay 0.
      if (nums.empty()) {
        if (const auto* f = dynamic_cast<const NumField*>(arg.get())) {
          width = f->length;
          decimals = f->decimals;
        }
      } else {
        width = nums[0];
        if (nums.size() > 1) decimals = nums[1];
      }
      // Width must be 1 to 240. Decimals need room for a digit and the point: STR(x,4,2) is
      // accepted, STR(x,3,2) fails.
      if (nums.size() > 2 || width < 1 || width > static_cast<int>(kMaxKeyLength) || decimals < 0 ||
          (decimals > 0 && decimals + 2 > width))
        fail("bad length or decimals in " + std::string(fn) + "()");
      return std::make_shared<StrFn>(arg, width, decimals, zero);
    }
    // DTOS and UPPER take only their expression, so any ",n" is rejected here.
    if (!nums.empty()) fail(std::string(fn) + "() takes one argument");
    if (equalsNoCaseAscii(fn, "DTOS")) {
      needType(KeyType::Date, "a date");
      return std::make_shared<DtosFn>(arg);
    }
    if (equalsNoCaseAscii(fn, "UPPER")) {
      needType(KeyType::Character, "text");
      return std::make_shared<UpperFn>(arg);
    }
    fail("unknown function " + std::string(fn) + "()");
  }

  std::string_view text_;
  const RecordLayout& layout_;
  size_t pos_ = 0;
};

}  // namespace

// The compiled tree behind a KeyExpr.
struct KeyExpr::Node {
  // Held through a shared_ptr to const, so the defaulted copies of KeyExpr share one tree that
  // nothing changes.
  NodePtr top;
};

KeyExpr::KeyExpr() = default;
KeyExpr::KeyExpr(const KeyExpr&) = default;
KeyExpr& KeyExpr::operator=(const KeyExpr&) = default;
KeyExpr::KeyExpr(KeyExpr&&) noexcept = default;
KeyExpr& KeyExpr::operator=(KeyExpr&&) noexcept = default;
KeyExpr::~KeyExpr() = default;

KeyExpr KeyExpr::compile(std::string_view text, const RecordLayout& layout) {
  Parser parser(text, layout);
  KeyExpr e;
  NodePtr top = parser.parseAll();
  e.text_ = std::string(text);
  e.type_ = top->type;
  if (e.type_ == KeyType::Character) {
    // A character key must be 1 to 240 bytes, so a lone "" literal (width 0) is refused.
    if (top->width == 0 || top->width > kMaxKeyLength)
      parser.fail("key length " + std::to_string(top->width) + " is outside 1 to 240");
    e.length_ = top->width;
  } else {
    // Numeric and date keys are always the 8-byte numericKey form.
    e.length_ = 8;
  }
  e.root_ = std::make_shared<const Node>(Node{std::move(top)});
  return e;
}

const std::string& KeyExpr::text() const { return text_; }
KeyType KeyExpr::type() const { return type_; }
uint16_t KeyExpr::keyLength() const { return length_; }

std::string KeyExpr::eval(const uint8_t* record) const {
  switch (type_) {
    case KeyType::Numeric:
      return numericKey(root_->top->number(record));
    case KeyType::Date: {
      char text[8];
      root_->top->date(record, text);
      // A blank or non-digit date becomes day 0, so all such records share the key of 0.0.
      return numericKey(dateTextToJulian(text));
    }
    case KeyType::Character:
      break;
  }
  std::string key;
  key.reserve(length_);
  root_->top->append(record, key);
  return key;
}

std::string KeyExpr::keyFromSeekText(std::string_view text) const {
  switch (type_) {
    case KeyType::Numeric: {
      const std::string s(text);
      // Text strtod cannot parse gives 0.0, the same key as a zero value.
      return numericKey(std::strtod(s.c_str(), nullptr));
    }
    case KeyType::Date: {
      char buf[8];
      std::memset(buf, ' ', 8);
      // A shorter text is padded with blanks, which fail the digit check. So "2024" seeks the key
      // of day 0, the key of blank dates.
      std::memcpy(buf, text.data(), std::min<size_t>(text.size(), 8));
      return numericKey(dateTextToJulian(buf));
    }
    case KeyType::Character:
      break;
  }
  // Text longer than the key is cut to length_. Shorter text stays short, so the seek matches by
  // leading bytes.
  return std::string(text.substr(0, length_));
}

}  // namespace postkeep::xbase

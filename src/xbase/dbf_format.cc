/*
 * Builds and checks the headers of dBASE and FoxPro tables and converts single field values. New
 * tables go through normaliseFields, makeHeader and encodeHeader. Existing files go through
 * parseHeader, which throws Usage for table and field kinds the program does not read and Corrupt
 * for structural faults. The remaining functions write and read one field slot: blank-padded
 * characters, right-aligned numeric text with stars on overflow, memo block references in text or
 * four-byte binary form, and text or numeric views of Visual FoxPro binary fields.
 */
#include "xbase/dbf_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "xbase/bytes.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace postkeep::xbase::dbf {
namespace {

[[noreturn]] void corrupt(std::string_view file_name, const std::string& what) {
  throw Error(Error::Code::Corrupt, std::string(file_name) + ": " + what);
}

// Expects an upper-cased name: a letter first, then letters, digits or underscores.
bool validNameChar(char c, bool first) {
  if (c >= 'A' && c <= 'Z') return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::vector<FieldDef> normaliseFields(const std::vector<FieldDef>& fields) {
  if (fields.empty()) throw Error(Error::Code::Usage, "a table needs at least one field");
  if (fields.size() > kMaxFields) throw Error(Error::Code::Usage, "a table has at most 255 fields");
  std::vector<FieldDef> out;
  std::set<std::string> names;
  // Starts at 1 for the deletion flag byte that comes before the fields in each record.
  uint32_t record_length = 1;
  for (const FieldDef& given : fields) {
    FieldDef f = given;
    f.name = upperAscii(f.name);
    f.type = upperAscii(f.type);
    bool good_name = !f.name.empty() && f.name.size() <= 10;
    for (size_t i = 0; good_name && i < f.name.size(); ++i) good_name = validNameChar(f.name[i], i == 0);
    if (!good_name) throw Error(Error::Code::Usage, "invalid field name '" + given.name + "'");
    if (!names.insert(f.name).second) throw Error(Error::Code::Usage, "field name " + f.name + " given twice");
    // Widths given for D, M and L are replaced by their fixed ones.
    switch (f.type) {
      case 'C':
        if (f.length < 1 || f.length > 254) throw Error(Error::Code::Usage, "field " + f.name + ": C width must be 1 to 254");
        f.decimals = 0;
        break;
      case 'N':
        if (f.length < 1 || f.length > 20) throw Error(Error::Code::Usage, "field " + f.name + ": N width must be 1 to 20");
        // Width 5 takes at most 3 decimals (3 + 2 = 5); width 6 with 5 decimals is refused.
        if (f.decimals > 0 && f.decimals + 2 > f.length)
          throw Error(Error::Code::Usage, "field " + f.name + ": too many decimals for the width");
        break;
      case 'D': f.length = 8; f.decimals = 0; break;
      case 'M': f.length = kMemoFieldWidth; f.decimals = 0; break;
      case 'L': f.length = 1; f.decimals = 0; break;
      default:
        throw Error(Error::Code::Usage, "field " + f.name + ": unsupported type '" + std::string(1, given.type) + "'");
    }
    record_length += f.length;
    out.push_back(std::move(f));
  }
  // The header keeps the record length in 16 bits.
  if (record_length > 0xFFFF) throw Error(Error::Code::Usage, "records longer than 65535 bytes");
  return out;
}

Header makeHeader(const std::vector<FieldDef>& fields, const Date& today) {
  Header h;
  h.fields = fields;
  bool memo = false;
  uint32_t length = 1;
  for (const FieldDef& f : fields) {
    memo = memo || f.type == 'M';
    length += f.length;
  }
  // Any M field selects the memo type byte and flag. The header length counts one descriptor per
  // field plus the terminator byte, and the record count keeps its default.
  h.version = memo ? kVersionMemo : kVersionPlain;
  h.flags = memo ? kFlagMemo : 0;
  h.last_update = today;
  h.record_length = static_cast<uint16_t>(length);
  h.header_length = static_cast<uint16_t>(kFixedHeader + kDescriptorSize * fields.size() + 1);
  return h;
}

std::string encodeDateAndCount(const Date& d, uint32_t count) {
  uint8_t b[7] = {};
  if (!d.empty()) {
    // The year is stored as an offset from 1900, clamped to one byte (2024 gives 124). The empty
    // date leaves all three bytes zero, and the count follows little-endian in bytes 3 to 6.
    int y = d.year - 1900;
    b[0] = static_cast<uint8_t>(y < 0 ? 0 : y > 255 ? 255 : y);
    b[1] = static_cast<uint8_t>(d.month);
    b[2] = static_cast<uint8_t>(d.day);
  }
  putLe32(b + 3, count);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

std::string encodeHeader(const Header& h) {
  // Zero-filled, so names shorter than 10 bytes end in NULs and unset header bytes stay 0. Field
  // offsets are written from 1, after the flag byte.
  std::string out(kFixedHeader + kDescriptorSize * h.fields.size() + 1, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  p[0] = h.version;
  std::string dc = encodeDateAndCount(h.last_update, h.record_count);
  std::memcpy(p + 1, dc.data(), dc.size());
  putLe16(p + 8, h.header_length);
  putLe16(p + 10, h.record_length);
  p[28] = h.flags;
  p[29] = h.code_page;
  uint32_t offset = 1;
  uint8_t* d = p + kFixedHeader;
  for (const FieldDef& f : h.fields) {
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = static_cast<uint8_t>(f.type);
    putLe32(d + 12, offset);
    d[16] = f.length;
    d[17] = f.decimals;
    offset += f.length;
    d += kDescriptorSize;
  }
  *d = kHeaderTerminator;
  return out;
}

namespace {

// What the type byte says about a table, or why it is refused.
struct Kind {
  bool known = false;
  bool visual_foxpro = false;
  MemoFormat memo = MemoFormat::Fpt;
  const char* refused = nullptr;  // the feature that is not read
};

// Known type bytes give the memo format expected with them. Unknown ones carry a refusal text only
// where a feature is named; otherwise the caller reports the raw byte.
Kind kindOf(uint8_t version) {
  switch (version) {
    case kVersionPlain: return {true, false, MemoFormat::Either, nullptr};
    case kVersionMemo: return {true, false, MemoFormat::Fpt, nullptr};
    case kVersionDbase3Memo: return {true, false, MemoFormat::Dbt, nullptr};
    case kVersionDbase4Memo: return {true, false, MemoFormat::Dbt, nullptr};
    case 0x30: case 0x31: case 0x32: return {true, true, MemoFormat::Fpt, nullptr};
    case 0x02: case 0xFB: return {false, false, MemoFormat::Fpt, "FoxBASE tables"};
    case 0x04: case 0x8C: return {false, false, MemoFormat::Fpt, "dBASE 7 tables"};
    case 0x43: case 0x63: case 0xCB: return {false, false, MemoFormat::Fpt, "dBASE IV SQL tables"};
    case 0xE5: return {false, false, MemoFormat::Fpt, "HiPer-Six tables (SMT memo files)"};
    default: return {false, false, MemoFormat::Fpt, nullptr};
  }
}

std::string hexByte(unsigned v) {
  char hex[8];
  // For example, 5 gives "0x05".
  std::snprintf(hex, sizeof hex, "0x%02X", v & 0xFF);
  return hex;
}

// Field types of other writers that the engine does not read, by letter.
const char* refusedType(char type) {
  // nullptr leaves the letter to the width checks in parseHeader.
  switch (type) {
    case 'G': return "general (OLE object) fields";
    case 'P': return "picture fields";
    case 'W': return "blob fields";
    case 'V': return "varchar fields";
    case 'Q': return "varbinary fields";
    case '0': return "null flags (the hidden _NullFlags field of nullable fields)";
    case '@': return "timestamp fields of dBASE 7";
    case '+': return "autoincrement fields of dBASE 7";
    case 'O': return "double fields of dBASE 7";
    default: return nullptr;
  }
}

}  // namespace

// Checks run in this order: the fixed part, the type byte, the header length against both the file
// and the given bytes (so descriptor reads stay inside `bytes`), each descriptor up to the
// terminator, then the totals. count_may_exceed_file lets the count claim more records than the
// file holds.
Header parseHeader(std::string_view bytes, uint64_t file_size, std::string_view file_name,
                   bool count_may_exceed_file) {
  if (bytes.size() < kFixedHeader || file_size < kFixedHeader) corrupt(file_name, "truncated table header");
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  Header h;
  h.version = p[0];
  const Kind kind = kindOf(h.version);
  if (!kind.known) {
    std::string what = kind.refused ? std::string(kind.refused) + " (type byte " + hexByte(h.version) + ")"
                                    : "tables of type byte " + hexByte(h.version);
    throw Error(Error::Code::Usage, std::string(file_name) + ": " + what + " are not read by this program");
  }
  h.visual_foxpro = kind.visual_foxpro;
  h.memo = kind.memo;
  int yy = p[1];
  // Two-digit years below 70 fall in the 2000s (24 gives 2024), the rest in the 1900s; an
  // impossible date becomes the empty date, not an error.
  h.last_update = Date::fromYmd(yy < 70 ? 2000 + yy : 1900 + yy, p[2], p[3]);
  h.record_count = getLe32(p + 4);
  h.header_length = getLe16(p + 8);
  h.record_length = getLe16(p + 10);
  h.flags = p[28];
  h.code_page = p[29];
  // There must be room for at least one descriptor and the terminator.
  if (h.header_length < kFixedHeader + kDescriptorSize + 1)
    corrupt(file_name, "header length " + std::to_string(h.header_length) + " is too small");
  if (h.header_length > file_size || h.header_length > bytes.size())
    corrupt(file_name, "header length " + std::to_string(h.header_length) + " runs past the end of the file");

  size_t pos = kFixedHeader;
  uint32_t offset = 1;
  while (pos < h.header_length && p[pos] != kHeaderTerminator) {
    if (pos + kDescriptorSize > h.header_length) corrupt(file_name, "field descriptors run past the header length");
    if (h.fields.size() == kMaxFields) corrupt(file_name, "more than 255 field descriptors");
    const uint8_t* d = p + pos;
    FieldDef f;
    // The name is up to 11 bytes, ending at the first NUL.
    size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    f.name.assign(reinterpret_cast<const char*>(d), n);
    f.name = upperAscii(f.name);
    std::string label = "field " + std::to_string(h.fields.size() + 1);
    if (f.name.empty()) corrupt(file_name, label + " has no name");
    // Control bytes, blanks and bytes from 0x7F up make the name invalid.
    for (char c : f.name)
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
        corrupt(file_name, label + " has an invalid name");
    label = "field " + f.name;
    f.type = upperAscii(static_cast<char>(d[11]));
    f.length = d[16];
    f.decimals = d[17];
    const uint8_t vfp_flags = d[18];
    if (const char* feature = refusedType(f.type))
      throw Error(Error::Code::Usage, std::string(file_name) + ": " + label + ": " + feature +
                                          " are not read by this program");
    // In Visual FoxPro tables, bit 0x02 of descriptor byte 18 marks a nullable field.
    if (h.visual_foxpro && (vfp_flags & 0x02))
      throw Error(Error::Code::Usage, std::string(file_name) + ": " + label +
                                          ": nullable fields of Visual FoxPro are not read by this program");
    // Float is mapped before the width checks, so it follows the N rules.
    if (f.type == 'F') f.type = 'N';  // float: stored as N digits
    bool ok_width = false;
    switch (f.type) {
      case 'C': ok_width = f.length >= 1; f.decimals = 0; break;
      case 'N': ok_width = f.length >= 1 && f.length <= 20 && (f.decimals == 0 || f.decimals < f.length); break;
      case 'D': ok_width = f.length == 8; break;
      case 'M': ok_width = f.length == kMemoFieldWidth || (h.visual_foxpro && f.length == 4); break;
      case 'L': ok_width = f.length == 1; break;
      case 'I': ok_width = h.visual_foxpro && f.length == 4; break;
      case 'T': case 'Y': case 'B': ok_width = h.visual_foxpro && f.length == 8; break;
      default: corrupt(file_name, label + " has unsupported type '" + std::string(1, static_cast<char>(d[11])) + "'");
    }
    if (!ok_width)
      corrupt(file_name, label + " has an impossible width " + std::to_string(f.length) + "," +
                             std::to_string(f.decimals) + " for type " + std::string(1, f.type));
    // Only N and B keep their decimals.
    if (f.type != 'N' && f.type != 'B') f.decimals = 0;
    // Only Visual FoxPro keeps the field's offset in bytes 12-15; other
    // writers leave other things there.
    uint32_t stored_offset = getLe32(d + 12);
    if (h.visual_foxpro && stored_offset != offset)
      corrupt(file_name, label + " claims offset " + std::to_string(stored_offset) + " where " + std::to_string(offset) +
                             " is expected");
    // The name is compared against each earlier field, of which there are at most 255.
    for (const FieldDef& other : h.fields)
      if (other.name == f.name) corrupt(file_name, label + " is defined twice");
    offset += f.length;
    h.fields.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  // The loop reached the header length without meeting a terminator.
  if (pos >= h.header_length) corrupt(file_name, "field descriptors are not terminated within the header length");
  if (h.fields.empty()) corrupt(file_name, "table without fields");
  // The header ends right after the terminator (after the 263-byte area in
  // Visual FoxPro tables; some dBASE III writers leave one NUL byte more).
  const size_t expected = pos + 1 + (h.visual_foxpro ? kVisualFoxProArea : 0);
  // One extra NUL byte is tolerated only outside Visual FoxPro, and only when it sits exactly one
  // byte past the expected end.
  const bool nul_after = !h.visual_foxpro && h.header_length == expected + 1 && p[expected] == 0;
  if (h.header_length != expected && !nul_after)
    corrupt(file_name, "header length " + std::to_string(h.header_length) + " does not fit " +
                           std::to_string(h.fields.size()) + " fields (" + std::to_string(expected) + " expected)");
  // offset has summed every width from 1, so it must equal the stored record length.
  if (offset != h.record_length)
    corrupt(file_name, "record length " + std::to_string(h.record_length) + " does not match the fields (" +
                           std::to_string(offset) + ")");
  // Each accepted field is at least one byte wide, so the record length is at least 2 and never
  // zero. A partial trailing record is not counted: 250 bytes of 100-byte records give 2.
  h.file_records = (file_size - h.header_length) / h.record_length;
  if (h.record_count > h.file_records && !count_may_exceed_file)
    corrupt(file_name, "record count " + std::to_string(h.record_count) + " runs past the end of the file, which holds " +
                           std::to_string(h.file_records) + " records");
  return h;
}

// Checks only the characters in the slot, not the value. N takes digits, blanks, signs and points,
// or all stars. D takes all digits or all blanks. A text-width memo reference takes digits or
// blanks, and other widths pass. L looks only at the first byte. Other types pass.
bool plausibleValue(const FieldDef& field, std::string_view s) {
  auto all = [&](auto pred) { return std::all_of(s.begin(), s.end(), pred); };
  switch (field.type) {
    case 'N':
      return all([](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '+'; }) ||
             all([](char c) { return c == '*'; });
    case 'D': return all([](char c) { return c >= '0' && c <= '9'; }) || all([](char c) { return c == ' '; });
    case 'M':
      return s.size() != kMemoFieldWidth || all([](char c) { return (c >= '0' && c <= '9') || c == ' '; });
    case 'L': return std::string_view("TtFfYyNn? ").find(s[0]) != std::string_view::npos;
    default: return true;
  }
}

// Copies as many bytes as utf8CutPoint allows for the width and fills the rest with blanks.
void putCharacter(uint8_t* slot, size_t width, std::string_view text) {
  size_t n = utf8CutPoint(text, width);
  std::memcpy(slot, text.data(), n);
  std::memset(slot + n, ' ', width - n);
}

// Writes the value right-aligned with fixed decimals: 3.14159 in width 6 with 2 decimals gives "
// 3.14". A value too wide for the slot, not finite, or of magnitude 1e300 or more fills the slot
// with stars.
void putNumber(uint8_t* slot, size_t width, int decimals, double value) {
  char buf[512];
  int n = -1;
  if (std::isfinite(value) && std::fabs(value) < 1e300) {
    if (value == 0) value = 0;  // no "-0"
    n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    // A negative value that rounds to zero, e.g. -0.004 printing "-0.00" with 2 decimals, loses
    // its sign; memmove also shifts the terminating NUL.
    if (n > 0 && buf[0] == '-') {
      bool zero = true;
      for (int i = 1; i < n; ++i) zero = zero && (buf[i] == '0' || buf[i] == '.');
      if (zero) {
        std::memmove(buf, buf + 1, static_cast<size_t>(n));
        --n;
      }
    }
  }
  if (n < 0 || static_cast<size_t>(n) > width) {
    std::memset(slot, '*', width);
    return;
  }
  std::memset(slot, ' ', width - static_cast<size_t>(n));
  std::memcpy(slot + width - static_cast<size_t>(n), buf, static_cast<size_t>(n));
}

bool parseNumber(std::string_view text, double& value) {
  text = trimBlanks(text);
  // from_chars does not take a leading plus, so it is dropped here. The whole text must be
  // consumed, and infinities or NaNs that from_chars reads are refused.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool putNumberText(uint8_t* slot, size_t width, int decimals, std::string_view text) {
  // Blank text stores a blank field; text that does not parse returns false and leaves the slot
  // untouched.
  if (trimBlanks(text).empty()) {
    std::memset(slot, ' ', width);
    return true;
  }
  double v = 0;
  if (!parseNumber(text, v)) return false;
  putNumber(slot, width, decimals, v);
  return true;
}

double readNumber(std::string_view stored) {
  double v = 0;
  // Blank, starred or otherwise unreadable text reads as 0.
  return parseNumber(stored, v) ? v : 0.0;
}

void putMemoBlock(uint8_t* slot, uint32_t block, size_t width) {
  // Four bytes hold the block in binary, little-endian. Other widths hold right-aligned decimal
  // digits: 123 in width 10 is seven blanks then "123", and block 0 is all blanks.
  if (width == 4) {
    putLe32(slot, block);
    return;
  }
  std::memset(slot, ' ', width);
  for (size_t at = width; block != 0 && at > 0; block /= 10) slot[--at] = static_cast<uint8_t>('0' + block % 10);
}

uint32_t readMemoBlock(std::string_view stored) {
  if (stored.size() == 4) return getLe32(reinterpret_cast<const uint8_t*>(stored.data()));
  std::string_view digits = trimBlanks(stored);
  uint64_t v = 0;
  for (char c : digits) {
    // Testing v before multiplying keeps it within 64 bits, and the final check refuses values
    // above 32 bits; blank text gives 0.
    if (c < '0' || c > '9' || v > 0xFFFFFFFFull / 10)
      throw Error(Error::Code::Corrupt, "memo reference '" + std::string(stored) + "' is not a block number");
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) throw Error(Error::Code::Corrupt, "memo reference '" + std::string(stored) + "' is too large");
  return static_cast<uint32_t>(v);
}

namespace {

// Reads the first 8 bytes as a little-endian signed value; s must hold at least 8.
int64_t le64(std::string_view s) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[static_cast<size_t>(i)]);
  return static_cast<int64_t>(v);
}

}  // namespace

std::string binaryFieldText(const FieldDef& field, std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  char buf[400];
  switch (field.type) {
    case 'I': return std::to_string(static_cast<int32_t>(getLe32(p)));
    case 'Y': {
      // Currency is an integer in ten-thousandths, so -12345 prints "-1.2345"; the magnitude is
      // taken unsigned, so the most negative value prints as well.
      const int64_t v = le64(s);
      const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      std::snprintf(buf, sizeof buf, "%s%llu.%04llu", v < 0 ? "-" : "", static_cast<unsigned long long>(mag / 10000),
                    static_cast<unsigned long long>(mag % 10000));
      return buf;
    }
    case 'B': {
      const double d = std::bit_cast<double>(static_cast<uint64_t>(le64(s)));
      // Decimals are capped at 18.
      std::snprintf(buf, sizeof buf, "%.*f", std::min<int>(field.decimals, 18), d);
      return buf;
    }
    case 'T': {
      // A Julian day, then milliseconds since midnight rounded to seconds: 3723400 ms gives 3723
      // s, printed "01:02:03". A day outside the years 1 to 9999 gives 16 blanks.
      const Date date = Date::fromJulianDay(static_cast<int32_t>(getLe32(p)));
      if (date.empty()) return std::string(16, ' ');
      const uint32_t ms = getLe32(p + 4);
      const uint32_t secs = (ms + 500) / 1000;
      std::snprintf(buf, sizeof buf, "%s%02u:%02u:%02u", date.dtos().c_str(), secs / 3600 % 24, secs / 60 % 60,
                    secs % 60);
      return buf;
    }
    default: return std::string(s);
  }
}

double binaryFieldNumber(const FieldDef& field, std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  switch (field.type) {
    case 'I': return static_cast<int32_t>(getLe32(p));
    case 'Y': return static_cast<double>(le64(s)) / 10000.0;
    case 'B': return std::bit_cast<double>(static_cast<uint64_t>(le64(s)));
    // Day number plus the fraction of the day; 43200000 ms adds 0.5.
    case 'T': return static_cast<int32_t>(getLe32(p)) + getLe32(p + 4) / 86400000.0;
    default: return 0;
  }
}

char logicalLetter(uint8_t stored) {
  // T, Y and their lower-case forms map to T, and F, N and theirs to F; anything else, a blank
  // included, gives '?'.
  switch (stored) {
    case 'T': case 't': case 'Y': case 'y': return 'T';
    case 'F': case 'f': case 'N': case 'n': return 'F';
    default: return '?';
  }
}

}  // namespace postkeep::xbase::dbf

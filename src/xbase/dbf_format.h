// The FoxPro 2.x table file (.DBF) as bytes. Integers are little-endian.
//
//   0      type: 0xF5 FoxPro 2.x with memo fields, 0x03 without
//   1-3    last update: year - 1900, month, day
//   4-7    record count
//   8-9    header length = offset of the first record = 32 + 32 * fields + 1
//   10-11  record length, deletion flag byte included
//   12-27  reserved (zero)
//   28     table flags: 0x01 structural .CDX exists, 0x02 table has memo fields
//   29     code-page mark: we write 0x00, "no code page". Our texts are UTF-8,
//          for which no mark exists; 0x00 tells tools that honour the mark to
//          pass the bytes through untranslated, which keeps UTF-8 intact.
//          Any mark is accepted when reading (bytes are never translated).
//   30-31  reserved (zero)
//   32..   one 32-byte descriptor per field: 0-10 name (NUL padded, upper
//          case), 11 type, 12-15 offset of the field in the record, 16
//          length, 17 decimals, 18-31 zero
//   then   0x0D. FoxPro 2.x tables have no 263-byte backlink area (that
//          belongs to Visual FoxPro tables only).
//   then   the records, each starting with 0x20 (live) or 0x2A (deleted),
//          and one 0x1A end-of-file byte after the last record.
//
// A file longer than header + count * record length is fine (a record written
// by a process that died before it updated the count); a shorter one is
// Corrupt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/date.h"
#include "xbase/field.h"

namespace postkeep::xbase::dbf {

inline constexpr uint8_t kVersionMemo = 0xF5;
inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kFlagStructuralCdx = 0x01;
inline constexpr uint8_t kFlagMemo = 0x02;
inline constexpr uint8_t kCodePageMark = 0x00;
inline constexpr uint8_t kHeaderTerminator = 0x0D;
inline constexpr uint8_t kEndOfFile = 0x1A;
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';
inline constexpr size_t kFixedHeader = 32;
inline constexpr size_t kDescriptorSize = 32;
inline constexpr size_t kMaxFields = 255;
inline constexpr size_t kMemoFieldWidth = 10;

struct Header {
  uint8_t version = kVersionPlain;
  Date last_update;
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t flags = 0;
  uint8_t code_page = kCodePageMark;
  std::vector<FieldDef> fields;
};

// Checks a field list for create(): names (1-10 characters A-Z, 0-9, _,
// starting with a letter, unique), types C N D M (L too) and widths.
// Throws Error(Usage). Returns the definitions normalised (names upper-cased,
// fixed widths of D, M and L filled in).
std::vector<FieldDef> normaliseFields(const std::vector<FieldDef>& fields);

// A new header for these (normalised) fields.
Header makeHeader(const std::vector<FieldDef>& fields, const Date& today);

// The complete header bytes (fixed part, descriptors, terminator).
std::string encodeHeader(const Header& header);

// The 7 bytes at offset 1: last-update date and record count.
std::string encodeDateAndCount(const Date& last_update, uint32_t count);

// Reads the header from the first bytes of a file of `file_size` bytes.
// `bytes` may hold fewer bytes than the header needs (the caller reads more
// and asks again: see headerLengthNeeded). Throws Error(Corrupt) naming what
// is wrong.
Header parseHeader(std::string_view bytes, uint64_t file_size, std::string_view file_name);

// --- field values in the record --------------------------------------------

// C: the text cut to the width without splitting a UTF-8 character, padded
// with blanks.
void putCharacter(uint8_t* slot, size_t width, std::string_view text);
// N: right-aligned decimal text with `decimals` places; asterisks over the
// whole width when it does not fit (or is not finite).
void putNumber(uint8_t* slot, size_t width, int decimals, double value);
// N from text: blank text gives a blank field. Returns false when the text
// is not a number (the slot is left alone).
bool putNumberText(uint8_t* slot, size_t width, int decimals, std::string_view text);
// Number value of stored N digits (blank or unreadable gives 0).
double readNumber(std::string_view stored);
// Parses a number text in full (blanks around it allowed); false when not one.
bool parseNumber(std::string_view text, double& value);
// M: block number right-aligned in ten ASCII digits, blanks for 0.
void putMemoBlock(uint8_t* slot, uint32_t block);
// Reads a memo reference: 0 for blanks; throws Error(Corrupt) for junk.
uint32_t readMemoBlock(std::string_view stored);
// L: "T", "F" or "?" for the stored byte.
char logicalLetter(uint8_t stored);

}  // namespace postkeep::xbase::dbf

namespace postkeep::xbase::dbf {

// Lock protocol: advisory byte-range locks on the .DBF far past any table
// data (the locks never block reads or writes, only other lockers).
//   kOpenLock      shared lock by every shared opener, exclusive lock by an
//                  exclusive opener: the two modes exclude each other
//   kAppendLock    held by a shared writer while it adds a record
//   kIndexLock     held exclusively while a shared writer changes the index
//                  bag, shared while a shared reader walks it
//   kRecordLock+n  record n, held exclusively by the process that locked it
inline constexpr uint64_t kOpenLock = 0x4000000000000000ull;
inline constexpr uint64_t kAppendLock = kOpenLock + 1;
inline constexpr uint64_t kIndexLock = kOpenLock + 2;
inline constexpr uint64_t kRecordLock = kOpenLock + 16;

}  // namespace postkeep::xbase::dbf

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
// The file length tells how many records the file holds. One complete record
// past the count is an append that did not finish (its bytes were written,
// the count not yet): it is not read, and the next append writes over it. A
// torn piece of a record past the count likewise. More records than that
// mean a damaged count: readers see the counted records, writers are
// refused, and the count is restored from the file once the records past it
// are confirmed (Table::restoreRecordCount). A count past the end of the
// file is damage too.
//
// Tables of other writers are read as well: dBASE III (0x03, 0x83 with a
// .DBT memo file), dBASE IV (0x8B, .DBT) and Visual FoxPro (0x30, 0x31,
// 0x32: a 263-byte area after the terminator, field offsets in descriptor
// bytes 12-15, memo references as 4-byte integers, and the field types I,
// T, Y and B, which we read but never write). Other writers put other things
// in descriptor bytes 12-15 (dBASE III a memory address, Perl XBase the end
// of the field): they are ignored outside Visual FoxPro tables.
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
inline constexpr uint8_t kVersionDbase3Memo = 0x83;
inline constexpr uint8_t kVersionDbase4Memo = 0x8B;
inline constexpr size_t kVisualFoxProArea = 263;  // after the terminator: the database backlink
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

// Which memo file a table's memo fields live in.
enum class MemoFormat {
  Fpt,       // FoxPro .FPT (ours, and Visual FoxPro's)
  Dbt,       // dBASE .DBT, read only
  Either,    // type byte 0x03 with memo fields: whichever file exists
};

struct Header {
  uint8_t version = kVersionPlain;
  Date last_update;
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t flags = 0;
  uint8_t code_page = kCodePageMark;
  std::vector<FieldDef> fields;
  bool visual_foxpro = false;
  MemoFormat memo = MemoFormat::Fpt;
  uint64_t file_records = 0;  // complete records between the header and the end of the file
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

// Reads the header from the first bytes of a file of `file_size` bytes
// (`bytes` holds at least the header length's bytes, or the whole file).
// Throws Error(Corrupt) naming what is wrong, also for a record count past
// the end of the file unless `count_may_exceed_file`; Error(Usage) naming
// the feature for a table of a kind the engine does not read.
Header parseHeader(std::string_view bytes, uint64_t file_size, std::string_view file_name,
                   bool count_may_exceed_file = false);

// Whether the stored bytes of a field could be a value of its type (for
// confirming records past a damaged count).
bool plausibleValue(const FieldDef& field, std::string_view stored);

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
// M: block number right-aligned in ten ASCII digits, blanks for 0; in a
// 4-byte field (Visual FoxPro) a little-endian integer.
void putMemoBlock(uint8_t* slot, uint32_t block, size_t width = kMemoFieldWidth);
// Reads a memo reference: 0 for blanks; throws Error(Corrupt) for junk.
uint32_t readMemoBlock(std::string_view stored);
// The value of a field of a type we read but never write (I, T, Y, B), as
// text: I and Y decimal (Y with four decimals), B with the field's
// decimals, T as "YYYYMMDDhh:mm:ss" (blanks for an empty one).
std::string binaryFieldText(const FieldDef& field, std::string_view stored);
// Their number value (T: the Julian day with the time as a fraction).
double binaryFieldNumber(const FieldDef& field, std::string_view stored);
// Whether the type is one of them.
inline bool binaryType(char type) { return type == 'I' || type == 'T' || type == 'Y' || type == 'B'; }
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

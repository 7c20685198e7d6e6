// Field descriptors of a DBF table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace postkeep::xbase {

struct FieldDef {
  std::string name;   // up to 10 characters, stored upper-case
  char type = 'C';    // 'C' text, 'N' number, 'D' date, 'M' memo, 'L' logical; read only:
                      // 'I' integer, 'T' date and time, 'Y' currency, 'B' double (Visual FoxPro)
  uint8_t length = 0; // bytes in the record (M: 10, D: 8, L: 1)
  uint8_t decimals = 0;
};

// A field with its place in the record buffer (byte 0 is the deletion flag).
struct FieldSlot {
  FieldDef def;
  uint32_t offset = 0;
};

// The layout of one record: every field with its offset. Shared by the table
// and the index key evaluator.
struct RecordLayout {
  std::vector<FieldSlot> fields;
  uint32_t record_length = 1;  // including the deletion flag byte

  static RecordLayout fromFields(const std::vector<FieldDef>& defs);
  // A blank record: blanks, and zeros in the binary fields of Visual FoxPro
  // tables (I, T, Y, B, 4-byte memo references), as their writers leave them.
  std::vector<uint8_t> blank() const;
  // Index of the field with this name (case-insensitive), -1 when none.
  int find(std::string_view name) const;
};

}  // namespace postkeep::xbase

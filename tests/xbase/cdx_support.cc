/*
 * Lets tests build record layouts and in-memory record tables for tag builds, copy whole files in
 * and out as byte strings, and read or patch little- and big-endian integers at byte offsets. The
 * usual path is to read a bag with fileBytes, change bytes with the set helpers, then write it
 * back with putFileBytes.
 */
#include "cdx_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace postkeep::xbase::cdxtest {

// Each field's offset is the running record_length, so fields of lengths 21 and 8 sit at offsets
// start and start+21.
RecordLayout layoutOf(const std::vector<FieldDef>& fields) {
  RecordLayout layout;
  for (const FieldDef& f : fields) {
    layout.fields.push_back(FieldSlot{f, layout.record_length});
    layout.record_length += f.length;
  }
  return layout;
}

// An unknown name throws. If names repeat, the last matching slot wins. 'N' values are
// right-justified, so "42" in a 5-wide field becomes "   42". Other values are padded or cut on
// the right.
void Records::add(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string row(layout->record_length, ' ');
  for (const auto& [name, value] : values) {
    const FieldSlot* slot = nullptr;
    for (const FieldSlot& s : layout->fields)
      if (s.def.name == name) slot = &s;
    if (!slot) throw std::logic_error("no field " + name);
    std::string v = value;
    if (slot->def.type == 'N' && v.size() < slot->def.length) v.insert(0, slot->def.length - v.size(), ' ');
    v.resize(slot->def.length, ' ');
    row.replace(slot->offset, slot->def.length, v);
  }
  rows.push_back(row);
}

// The scan captures this, so the Records must outlive it. Record numbers start at 1.
RecordScan Records::scan() const {
  return [this](const std::function<void(uint32_t, const uint8_t*)>& visit) {
    for (size_t i = 0; i < rows.size(); ++i)
      visit(static_cast<uint32_t>(i + 1), reinterpret_cast<const uint8_t*>(rows[i].data()));
  };
}

RecordScan noRecords() {
  return [](const std::function<void(uint32_t, const uint8_t*)>&) {};
}

std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void putFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// at() throws std::out_of_range past the end. Bytes 01 02 03 04 read as 0x04030201 here and as
// 0x01020304 with be32.
uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
  return v;
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8);
}
uint32_t be32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
  return v;
}
void setLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>(v >> (8 * i));
}
void setLe16(std::string& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<char>(v);
  b.at(at + 1) = static_cast<char>(v >> 8);
}
void setBe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>(v >> (24 - 8 * i));
}

}  // namespace postkeep::xbase::cdxtest

// Helpers for the index bag tests: a scratch folder, record layouts built
// from field lists, and raw access to the bytes of a bag file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "table_support.h"
#include "xbase/cdx_bag.h"
#include "xbase/field.h"

namespace postkeep::xbase::cdxtest {

// A fresh folder under the temporary folder, removed at the end.
using TempDir = testing::ScratchDir;

// A layout of the given fields (offsets after the deletion flag).
RecordLayout layoutOf(const std::vector<FieldDef>& fields);

// Records as byte strings, each record_length long, for tag builds.
struct Records {
  const RecordLayout* layout = nullptr;
  std::vector<std::string> rows;
  // Appends a blank record and sets fields by name (values padded/cut).
  void add(const std::vector<std::pair<std::string, std::string>>& values);
  RecordScan scan() const;
};

// The empty table.
RecordScan noRecords();

std::string fileBytes(const std::filesystem::path& file);
void putFileBytes(const std::filesystem::path& file, const std::string& bytes);

uint32_t le32(const std::string& b, size_t at);
uint16_t le16(const std::string& b, size_t at);
uint32_t be32(const std::string& b, size_t at);
void setLe32(std::string& b, size_t at, uint32_t v);
void setLe16(std::string& b, size_t at, uint16_t v);
void setBe32(std::string& b, size_t at, uint32_t v);

}  // namespace postkeep::xbase::cdxtest

// Helpers for the table engine tests: a scratch folder and file bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "xbase/field.h"

namespace postkeep::xbase::testing {

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

// The fourteen fields of the post table.
std::vector<FieldDef> postFields();

}  // namespace postkeep::xbase::testing

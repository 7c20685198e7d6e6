/*
 * Supports the table tests with three things: a scratch folder that mkdtemp creates and that is
 * removed with all its contents when the ScratchDir is destroyed, whole-file byte reads and writes
 * for tests that edit files directly, and the post table's field list.
 */
#include "table_support.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace postkeep::xbase::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pk_table_XXXXXX").string();
  // mkdtemp replaces the six X characters in the buffer itself and creates the folder, so the
  // buffer must be writable and holds the final path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload swallows removal failures, so the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<FieldDef> postFields() {
  return {
      {"TOPICNO", 'N', 6, 0}, {"FORUM", 'N', 2, 0},  {"NOOFMSG", 'N', 5, 0}, {"TDATE", 'D', 8, 0},
      {"TTIME", 'C', 8, 0},   {"AUTHOR", 'C', 40, 0}, {"LIKE", 'N', 1, 0},    {"INFO1", 'C', 15, 0},
      {"INFO2", 'C', 15, 0},  {"TOPIC", 'C', 65, 0},  {"LINK", 'C', 70, 0},   {"CODLINES", 'N', 4, 0},
      {"CODE", 'M', 10, 0},   {"BODY", 'M', 10, 0},
  };
}

}  // namespace postkeep::xbase::testing

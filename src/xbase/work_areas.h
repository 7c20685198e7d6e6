// Numbered work areas: slots each holding one open table under an alias.
// Operations act on the selected area, as in xBase (SELECT n / USE).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/table.h"

namespace postkeep::xbase {

class WorkAreas {
 public:
  void select(int area);
  int selected() const;

  // The table open in the selected area, nullptr when none.
  Table* current();
  // The table open under this alias (case-insensitive), nullptr when none.
  Table* byAlias(std::string_view alias);
  Table* at(int area);
  int areaOf(std::string_view alias) const;  // 0 when none

  // Opens in the selected area, closing what it held first.
  Table& use(const std::filesystem::path& dbf, OpenMode mode, std::string alias = {});
  // Closing releases the table's files also when writing its last changes
  // fails; the failure is thrown after that (closeAll closes every area
  // first and throws the first failure).
  void closeArea();           // the selected area
  void closeArea(int area);
  void closeAll();

 private:
  int selected_ = 1;
  std::map<int, std::unique_ptr<Table>> areas_;
};

// The program's work areas.
WorkAreas& workAreas();

}  // namespace postkeep::xbase

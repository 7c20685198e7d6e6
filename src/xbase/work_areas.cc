/*
 * Keeps each open table in a map keyed by work-area number, and most calls act on the selected
 * area. select only moves the selection, and use fills the selected slot after closing what it
 * held and checking that no other area holds the alias. The close methods take a table out of the
 * map before closing it. Aliases are stored upper-cased and matched without case; 0 means no area,
 * since select refuses numbers below 1.
 */
#include "xbase/work_areas.h"

#include <exception>

#include "xbase/text.h"

namespace postkeep::xbase {

void WorkAreas::select(int area) {
  // There is no upper limit: any positive number names an area, which stays empty until use fills
  // it.
  if (area < 1) throw Error(Error::Code::Usage, "work area " + std::to_string(area) + " does not exist");
  selected_ = area;
}

int WorkAreas::selected() const { return selected_; }

Table* WorkAreas::current() { return at(selected_); }

Table* WorkAreas::at(int area) {
  auto it = areas_.find(area);
  return it == areas_.end() ? nullptr : it->second.get();
}

int WorkAreas::areaOf(std::string_view alias) const {
  for (const auto& [area, table] : areas_)
    if (table && equalsNoCase(table->alias(), alias)) return area;
  return 0;
}

Table* WorkAreas::byAlias(std::string_view alias) { return at(areaOf(alias)); }

Table& WorkAreas::use(const std::filesystem::path& dbf, OpenMode mode, std::string alias) {
  // The old table is closed before the alias check, so reopening the same alias in the same area
  // is not refused; if the check or the open then fails, the area is left empty.
  closeArea(selected_);
  std::string name = alias.empty() ? upperAscii(dbf.stem().string()) : upperAscii(alias);
  int holder = areaOf(name);
  if (holder != 0) throw Error(Error::Code::Usage, "alias " + name + " is already in use in work area " + std::to_string(holder));
  auto table = Table::open(dbf, mode, name);
  Table& ref = *table;
  areas_[selected_] = std::move(table);
  return ref;
}

void WorkAreas::closeArea() { closeArea(selected_); }

void WorkAreas::closeArea(int area) {
  auto it = areas_.find(area);
  if (it == areas_.end()) return;
  // The table is erased from the map before close() runs, so an area is empty even when close
  // throws, and closeAll's loop still shrinks the map each time.
  std::unique_ptr<Table> table = std::move(it->second);
  areas_.erase(it);
  table->close();
}

void WorkAreas::closeAll() {
  std::exception_ptr failure;
  while (!areas_.empty()) {
    try {
      closeArea(areas_.begin()->first);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

WorkAreas& workAreas() {
  static WorkAreas areas;
  return areas;
}

}  // namespace postkeep::xbase

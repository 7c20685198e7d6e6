// The read side of "a current record": its number, its deletion mark and its
// fields by name. Table (the work area's own current record) and Cursor (an
// independent read-only position in an open table) implement it, and table
// filters test records through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/date.h"
#include "xbase/field.h"

namespace postkeep::xbase {

class RecordView {
 public:
  virtual ~RecordView() = default;

  // The record number; recCount()+1 of the table at end of file.
  virtual uint32_t recNo() const = 0;
  // Whether the record carries the deletion mark (false at end of file).
  virtual bool deleted() const = 0;

  virtual const std::vector<FieldDef>& fields() const = 0;
  int fieldIndex(std::string_view name) const;  // -1 when none (case-insensitive)

  // Field values; an unknown field, or a getter of the wrong type, is an
  // Error(Usage). At end of file every field reads blank.
  // C: the value as stored, blank padded; M: the memo text; D: "YYYYMMDD" or
  // eight blanks; N: the stored digits; L: "T", "F" or "?". The binary
  // fields of Visual FoxPro tables as text: I and Y decimal, B with the
  // field's decimals, T "YYYYMMDDhh:mm:ss". getNumber reads N, I, Y, B;
  // getDate reads D and the date of T.
  std::string getRaw(std::string_view field) const;
  std::string getString(std::string_view field) const;  // getRaw without trailing blanks
  // getRaw without a copy: the view stays valid until the next call that
  // reads, moves, changes or closes the table or any cursor over it (memo
  // texts share one buffer per table; for scans of many memos).
  std::string_view view(std::string_view field) const;
  double getNumber(std::string_view field) const;  // N (blank gives 0)
  Date getDate(std::string_view field) const;      // D
  bool getLogical(std::string_view field) const;   // L

 protected:
  RecordView() = default;
  RecordView(const RecordView&) = default;
  RecordView& operator=(const RecordView&) = default;

  // What the getters read: the layout of a record, the bytes of the current
  // record (record_length bytes, the deletion flag first; blanks at end of
  // file), the text of a memo field of the current record (its index in the
  // layout), and a name for messages.
  virtual const RecordLayout& recordLayout() const = 0;
  virtual const uint8_t* recordBytes() const = 0;
  virtual std::string_view memoText(size_t field) const = 0;
  virtual const std::string& viewName() const = 0;

  // The field's slot; Error(Usage) naming viewName() when there is none.
  const FieldSlot& slot(std::string_view name) const;
  std::string_view stored(const FieldSlot& s) const {
    return {reinterpret_cast<const char*>(recordBytes()) + s.offset, s.def.length};
  }

 private:
  mutable std::string binary_text_;  // view() of a binary field (I, T, Y, B)
};

// A row test for navigation: true keeps the record visible.
using RecordFilter = std::function<bool(const RecordView&)>;

}  // namespace postkeep::xbase

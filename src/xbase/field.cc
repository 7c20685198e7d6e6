/*
 * Turns field definitions into a record layout, builds blank records, and finds fields by name.
 */
#include "xbase/field.h"

#include <algorithm>

#include "xbase/text.h"

namespace postkeep::xbase {

RecordLayout RecordLayout::fromFields(const std::vector<FieldDef>& defs) {
  RecordLayout layout;
  layout.fields.reserve(defs.size());
  for (const FieldDef& def : defs) {
    // Each field starts where the previous one ended, and record_length starts at 1 for the
    // deletion flag. So fields C 10 and N 5 get offsets 1 and 11 and a record length of 16.
    layout.fields.push_back(FieldSlot{def, layout.record_length});
    layout.record_length += def.length;
  }
  return layout;
}

std::vector<uint8_t> RecordLayout::blank() const {
  std::vector<uint8_t> rec(record_length, ' ');
  for (const FieldSlot& s : fields) {
    const char t = s.def.type;
    if (t == 'I' || t == 'T' || t == 'Y' || t == 'B' || (t == 'M' && s.def.length == 4))
      std::fill_n(rec.begin() + s.offset, s.def.length, uint8_t{0});
  }
  return rec;
}

int RecordLayout::find(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (equalsNoCase(fields[i].def.name, name)) return static_cast<int>(i);
  return -1;
}

}  // namespace postkeep::xbase

#include "xbase/field.h"

#include "xbase/text.h"

namespace postkeep::xbase {

RecordLayout RecordLayout::fromFields(const std::vector<FieldDef>& defs) {
  RecordLayout layout;
  layout.fields.reserve(defs.size());
  for (const FieldDef& def : defs) {
    layout.fields.push_back(FieldSlot{def, layout.record_length});
    layout.record_length += def.length;
  }
  return layout;
}

int RecordLayout::find(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (equalsNoCase(fields[i].def.name, name)) return static_cast<int>(i);
  return -1;
}

}  // namespace postkeep::xbase

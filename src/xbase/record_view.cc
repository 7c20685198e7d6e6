/*
 * Implements RecordView's typed getters on top of four virtuals that a concrete view supplies:
 * recordLayout, recordBytes, memoText and viewName. Each getter resolves the field name through
 * slot(), which throws Usage for an unknown name. It then reads the field's bytes through stored()
 * and converts them according to the field type with the dbf helpers.
 */
#include "xbase/record_view.h"

#include "xbase/dbf_format.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace postkeep::xbase {

int RecordView::fieldIndex(std::string_view name) const { return recordLayout().find(name); }

const FieldSlot& RecordView::slot(std::string_view name) const {
  const RecordLayout& layout = recordLayout();
  int i = layout.find(name);
  if (i < 0) throw Error(Error::Code::Usage, viewName() + ": no field " + std::string(name));
  return layout.fields[static_cast<size_t>(i)];
}

std::string_view RecordView::view(std::string_view field) const {
  const FieldSlot& s = slot(field);
  switch (s.def.type) {
    // A memo field's record bytes hold a block number. The text comes from memoText, addressed by
    // the slot's position in the layout, which is found by pointer difference from the fields
    // array.
    case 'M': return memoText(static_cast<size_t>(&s - recordLayout().fields.data()));
    case 'L': {
      // view returns a string_view, so the letter must live in static storage; all three results
      // point into one literal.
      static const char letters[] = "TF?";
      char l = dbf::logicalLetter(static_cast<uint8_t>(stored(s)[0]));
      return {l == 'T' ? letters : l == 'F' ? letters + 1 : letters + 2, 1};
    }
    case 'I': case 'T': case 'Y': case 'B':
      // Binary fields have no text in the record, so their rendering lives in binary_text_. The
      // returned view lasts only until the next view of a binary field on this object.
      binary_text_ = dbf::binaryFieldText(s.def, stored(s));
      return binary_text_;
    default: return stored(s);
  }
}

std::string RecordView::getRaw(std::string_view field) const { return std::string(view(field)); }

std::string RecordView::getString(std::string_view field) const { return std::string(trimRight(view(field))); }

double RecordView::getNumber(std::string_view field) const {
  const FieldSlot& s = slot(field);
  // T is excluded: a datetime is read through getDate, not as a number.
  if (dbf::binaryType(s.def.type) && s.def.type != 'T') return dbf::binaryFieldNumber(s.def, stored(s));
  if (s.def.type != 'N') throw Error(Error::Code::Usage, "field " + s.def.name + " is not numeric");
  return dbf::readNumber(stored(s));
}

Date RecordView::getDate(std::string_view field) const {
  const FieldSlot& s = slot(field);
  // The first eight characters of T's text form are its date, YYYYMMDD.
  if (s.def.type == 'T') return Date::fromDtos(dbf::binaryFieldText(s.def, stored(s)).substr(0, 8));
  if (s.def.type != 'D') throw Error(Error::Code::Usage, "field " + s.def.name + " is not a date");
  return Date::fromDtos(stored(s));
}

bool RecordView::getLogical(std::string_view field) const {
  const FieldSlot& s = slot(field);
  if (s.def.type != 'L') throw Error(Error::Code::Usage, "field " + s.def.name + " is not logical");
  return dbf::logicalLetter(static_cast<uint8_t>(stored(s)[0])) == 'T';
}

}  // namespace postkeep::xbase

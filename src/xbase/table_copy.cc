// Table: appending the records of another table, matching fields by name.
#include <cstring>

#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace postkeep::xbase {

void Table::appendFrom(const std::filesystem::path& other_path) {
  Impl& d = *impl_;
  d.commit();
  std::unique_ptr<Table> other = Table::open(other_path, OpenMode::Shared, "APPENDFROMSOURCE");
  other->closeIndex();
  const RecordLayout& src = other->impl_->layout;
  struct Pair {
    const FieldSlot* to;
    const FieldSlot* from;
    bool raw_copy;
  };
  std::vector<Pair> pairs;
  for (const FieldSlot& to : d.layout.fields) {
    int i = src.find(to.def.name);
    if (i < 0) continue;
    const FieldSlot& from = src.fields[static_cast<size_t>(i)];
    bool same = from.def.type == to.def.type && from.def.length == to.def.length &&
                from.def.decimals == to.def.decimals && to.def.type != 'M';
    pairs.push_back(Pair{&to, &from, same});
  }
  for (other->goTop(); !other->eof(); other->skip(1)) {
    if (!appendBlank()) throw Error(Error::Code::Busy, d.alias + ": the append lock is held by another process");
    const Impl& o = *other->impl_;
    for (const Pair& p : pairs) {
      if (p.raw_copy) {
        std::memcpy(d.rec.data() + p.to->offset, o.rec.data() + p.from->offset, p.to->def.length);
        continue;
      }
      std::string value = other->getRaw(p.from->def.name);
      if (p.from->def.type != 'M') value = std::string(trimRight(value));
      if (p.to->def.type == 'N' && p.from->def.type == 'N') value = std::string(trimBlanks(value));
      try {
        setString(p.to->def.name, value);
      } catch (const Error& e) {
        if (e.code() != Error::Code::Usage) throw;  // a value that does not convert stays empty
      }
    }
    d.rec[0] = o.rec[0];
    d.changed = true;
    d.commit();
  }
  other->close();
}

}  // namespace postkeep::xbase

// Table: appending the records of another table, matching fields by name.
#include <cstring>
#include <unordered_map>

#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace postkeep::xbase {
namespace {

// A field of this table and its namesake in the other one.
struct FieldPair {
  const FieldSlot* to;
  const FieldSlot* from;
  bool raw_copy;  // same type and width: the bytes as they are
};

// A record of the other table in this table's format.
struct Converted {
  std::vector<uint8_t> rec;
  std::vector<std::optional<std::string>> memos;  // by field of this table
};

// Converts the other table's current record the way assigning each value
// would: a value that does not convert leaves the field empty.
void convert(const std::vector<FieldPair>& pairs, const RecordLayout& layout, Table& other,
             const uint8_t* other_bytes, Converted& out) {
  out.rec = layout.blank();
  out.memos.assign(layout.fields.size(), std::nullopt);
  for (const FieldPair& p : pairs) {
    uint8_t* slot = out.rec.data() + p.to->offset;
    if (p.raw_copy) {
      std::memcpy(slot, other_bytes + p.from->offset, p.to->def.length);
      continue;
    }
    std::string value = other.getRaw(p.from->def.name);
    if (p.from->def.type != 'M') value = std::string(trimRight(value));
    switch (p.to->def.type) {
      case 'C': dbf::putCharacter(slot, p.to->def.length, value); break;
      case 'M': out.memos[static_cast<size_t>(p.to - layout.fields.data())] = std::move(value); break;
      case 'N': dbf::putNumberText(slot, p.to->def.length, p.to->def.decimals, trimBlanks(value)); break;
      case 'D': {
        const Date date = Date::fromDtos(value);
        if (!date.empty()) std::memcpy(slot, date.dtos().data(), 8);
        break;
      }
      case 'L':
        if (!value.empty()) *slot = static_cast<uint8_t>(value[0]);
        break;
      default: break;  // the binary fields of other writers are not written
    }
  }
  out.rec[0] = other_bytes[0];  // the deletion mark comes along
}

// 64-bit FNV-1a over the shared fields' stored values (memo texts for memo
// fields): what makes two records the same for a merge.
class Identity {
 public:
  void add(std::string_view bytes) {
    for (unsigned char c : bytes) hash_ = (hash_ ^ c) * 0x100000001B3ull;
    hash_ = (hash_ ^ 0x1F) * 0x100000001B3ull;  // a separator, so that fields do not run together
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace

void Table::appendFrom(const std::filesystem::path& other_path) { appendFrom(other_path, false); }

void Table::appendFrom(const std::filesystem::path& other_path, bool only_missing) {
  Impl& d = *impl_;
  d.requireTableWritable();
  d.commit();
  OpenOptions source;  // read as it is: nothing of it is written, its bag not used
  source.read_only = true;
  source.attach_index = false;
  std::unique_ptr<Table> other = Table::open(other_path, OpenMode::Shared, "APPENDFROMSOURCE", source);
  const RecordLayout& src = other->impl_->layout;
  std::vector<FieldPair> pairs;
  for (const FieldSlot& to : d.layout.fields) {
    int i = src.find(to.def.name);
    if (i < 0) continue;
    const FieldSlot& from = src.fields[static_cast<size_t>(i)];
    bool same = from.def.type == to.def.type && from.def.length == to.def.length &&
                from.def.decimals == to.def.decimals && to.def.type != 'M';
    pairs.push_back(FieldPair{&to, &from, same});
  }
  auto identity = [&](const uint8_t* rec, const std::function<std::string_view(size_t)>& memo) {
    Identity id;
    for (const FieldPair& p : pairs) {
      const size_t field = static_cast<size_t>(p.to - d.layout.fields.data());
      if (p.to->def.type == 'M')
        id.add(memo(field));
      else
        id.add({reinterpret_cast<const char*>(rec) + p.to->offset, p.to->def.length});
    }
    return id.value();
  };

  // The records this table holds already, each as often as it is there.
  std::unordered_map<uint64_t, uint32_t> held;
  if (only_missing) {
    d.scanner()([&](uint32_t r, const uint8_t* rec) {
      ++held[identity(rec, [&](size_t field) { return d.memoOf(rec, r, field); })];
    });
  }

  Converted row;
  for (other->goTop(); !other->eof(); other->skip(1)) {
    convert(pairs, d.layout, *other, other->impl_->rec.data(), row);
    if (only_missing) {
      auto found = held.find(identity(row.rec.data(), [&](size_t field) -> std::string_view {
        return row.memos[field] ? std::string_view(*row.memos[field]) : std::string_view();
      }));
      if (found != held.end() && found->second > 0) {
        --found->second;
        continue;
      }
    }
    if (!appendBlank()) throw Error(Error::Code::Busy, d.alias + ": the append lock is held by another process");
    d.rec = row.rec;
    for (size_t i = 0; i < row.memos.size(); ++i)
      if (row.memos[i] && !row.memos[i]->empty()) d.memo_pending[i] = std::move(row.memos[i]);
    d.changed = true;
    d.commit();
  }
  other->close();
}

}  // namespace postkeep::xbase

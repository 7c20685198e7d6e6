// Table: the current record's buffer, commit, append, deletion marks and
// record locks.
#include <cstring>

#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace postkeep::xbase {

void Table::Impl::clearPending() {
  changed = false;
  pending_append = false;
  keys_pending = false;
  for (auto& m : memo_pending) m.reset();
}

void Table::Impl::load(uint32_t r) {
  clearPending();
  if (r >= 1 && r <= count()) {
    readRecord(r, rec.data());
    saved = rec;
    recno = r;
    at_eof = false;
  } else {
    blank(rec);
    saved = rec;
    recno = count() + 1;
    at_eof = true;
  }
}

void Table::Impl::requireWritable() const {
  requireTableWritable();
  if (at_eof) throw Error(Error::Code::Usage, alias + ": no current record to change (end of file)");
  if (shared() && !locks.count(recno))
    throw Error(Error::Code::Usage, alias + ": record " + std::to_string(recno) + " is not locked");
}

void Table::Impl::markWritten() {
  if (wrote) return;
  wrote = true;
  header.last_update = Date::today();
  if (bag) {
    IndexLock guard(*this, LockKind::Exclusive);
    bag->setStamp(count(), true);
    bag->flush();
  } else {
    markStructuralBagStale();
  }
}

void Table::Impl::markStructuralBagStale() {
  std::filesystem::path cdx = companion(path, ".CDX");
  if (!fileExists(cdx)) return;
  try {
    auto b = CdxBag::open(cdx, layout, false, CdxBag::Check::Edges);
    auto st = b->stamp();
    b->setStamp(st.record_count, true);
    b->close();
  } catch (const Error&) {
    // A bag that cannot be opened is reported when it is attached.
  }
}

// A change that cannot be written (a full disk, a failing device) is
// dropped and reported: the record keeps what the file holds, so that the
// next move does not fail on it again.
void Table::Impl::commit() {
  if (at_eof || (!changed && !pending_append && !keys_pending)) return;
  try {
    writeCurrent();
  } catch (...) {
    if (pending_append) {
      // The record never reached the file: forget it rather than leave a
      // gap that the next append would step over.
      header.record_count = recno - 1;
      releaseAppendLock();
      goEof();
    } else {
      rec = saved;
      clearPending();
    }
    throw;
  }
}

void Table::Impl::releaseAppendLock() {
  if (!holds_append_lock) return;
  holds_append_lock = false;
  try {
    file.unlock(dbf::kAppendLock, 1);
  } catch (const Error&) {
    // Closing the file releases it all the same.
  }
}

void Table::Impl::writeCurrent() {
  markWritten();
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    if (!memo_pending[i]) continue;
    const FieldSlot& s = layout.fields[i];
    uint32_t old = memoBlock(saved, s);
    uint32_t block = memo->write(old, *memo_pending[i]);
    dbf::putMemoBlock(rec.data() + s.offset, block, s.def.length);
  }
  if (pending_append) {
    writeNewRecord(recno, rec.data());
    pending_append = false;
    releaseAppendLock();
  } else if (changed) {
    file.writeAt(offsetOf(recno), rec.data(), rec.size());
    noteWritten(recno, rec.data());
  }
  ++changes;
  if (bag && !bag_damaged) {
    IndexLock guard(*this, LockKind::Exclusive);
    // The record is on disk. A bag that cannot take its keys (damaged, or
    // a page that cannot be written) is marked for rebuilding and left
    // alone from here on: the next open builds it from the records.
    try {
      for (int t = 0; t < tag_count; ++t) {
        const KeyExpr& expr = bag->expr(t);
        std::string key = expr.eval(rec.data());
        if (keys_pending) {
          bag->insert(t, key, recno);
        } else {
          std::string old = expr.eval(saved.data());
          if (old != key) {
            bag->remove(t, old, recno);
            bag->insert(t, key, recno);
          }
        }
        if (t == order) pos = IndexEntry{key, recno};
      }
      if (shared()) bag->flush();
    } catch (const Error&) {
      noteBagDamage();
      saved = rec;
      clearPending();
      throw;
    }
  }
  saved = rec;
  clearPending();
}

// ---------------------------------------------------------------------------

const RecordLayout& Table::recordLayout() const { return impl_->layout; }
const uint8_t* Table::recordBytes() const { return impl_->rec.data(); }
const std::string& Table::viewName() const { return impl_->alias; }

std::string_view Table::memoText(size_t field) const {
  Impl& d = *impl_;
  const auto& pending = d.memo_pending[field];
  if (pending) return *pending;
  return d.memoOf(d.rec.data(), d.recno, field);
}

void Table::setString(std::string_view field, std::string_view value) {
  Impl& d = *impl_;
  const FieldSlot& s = slot(field);
  d.requireWritable();
  uint8_t* p = d.rec.data() + s.offset;
  switch (s.def.type) {
    case 'C': dbf::putCharacter(p, s.def.length, value); break;
    case 'M':
      if (!d.memo->writable()) throw Error(Error::Code::Usage, d.memo->path().string() + ": memo files of dBASE (.DBT) are read only");
      d.memo_pending[d.indexOf(s)] = std::string(value);
      break;
    case 'N':
      if (!dbf::putNumberText(p, s.def.length, s.def.decimals, value))
        throw Error(Error::Code::Usage, "field " + s.def.name + ": '" + std::string(value) + "' is not a number");
      break;
    case 'D': {
      Date date = Date::fromDtos(value);
      if (date.empty() && !trimBlanks(value).empty())
        throw Error(Error::Code::Usage, "field " + s.def.name + ": '" + std::string(value) + "' is not a date YYYYMMDD");
      std::memcpy(p, date.dtos().data(), 8);
      break;
    }
    default:
      throw Error(Error::Code::Usage, "field " + s.def.name + " of type " + std::string(1, s.def.type) +
                                          " is read only");
  }
  d.changed = true;
}

void Table::setNumber(std::string_view field, double value) {
  Impl& d = *impl_;
  const FieldSlot& s = slot(field);
  if (s.def.type != 'N') throw Error(Error::Code::Usage, "field " + s.def.name + " is not numeric");
  d.requireWritable();
  dbf::putNumber(d.rec.data() + s.offset, s.def.length, s.def.decimals, value);
  d.changed = true;
}

void Table::setDate(std::string_view field, const Date& value) {
  Impl& d = *impl_;
  const FieldSlot& s = slot(field);
  if (s.def.type != 'D') throw Error(Error::Code::Usage, "field " + s.def.name + " is not a date");
  d.requireWritable();
  std::memcpy(d.rec.data() + s.offset, value.dtos().data(), 8);
  d.changed = true;
}

void Table::commit() { impl_->commit(); }

bool Table::deleted() const { return !impl_->at_eof && impl_->rec[0] == static_cast<uint8_t>(dbf::kDeleted); }

void Table::deleteRecord() {
  impl_->requireWritable();
  impl_->rec[0] = static_cast<uint8_t>(dbf::kDeleted);
  impl_->changed = true;
}

void Table::recall() {
  impl_->requireWritable();
  impl_->rec[0] = static_cast<uint8_t>(dbf::kLive);
  impl_->changed = true;
}

// The new record exists in memory only until it is committed: then its memo
// blocks, the complete record and the count are written, in that order, so
// that another process or a crash sees it whole or not at all. A shared
// table holds the append lock from here to the commit.
bool Table::appendBlank() {
  Impl& d = *impl_;
  d.requireTableWritable();
  d.commit();
  uint32_t r = 0;
  std::vector<uint8_t> blank;
  d.blank(blank);
  if (d.shared()) {
    if (!d.file.tryLock(dbf::kAppendLock, 1, LockKind::Exclusive)) return false;
    d.holds_append_lock = true;
    try {
      d.refresh();
      d.markWritten();
    } catch (...) {
      d.releaseAppendLock();
      throw;
    }
    r = d.count() + 1;
    for (uint32_t l : d.locks) d.file.unlock(dbf::kRecordLock + l, 1);
    d.locks.clear();
    if (d.file.tryLock(dbf::kRecordLock + r, 1, LockKind::Exclusive)) d.locks.insert(r);
  } else {
    d.markWritten();
    r = d.count() + 1;
    d.locks.clear();
    d.locks.insert(r);
  }
  d.header.record_count = r;
  d.rec = blank;
  d.saved = blank;
  d.clearPending();
  d.recno = r;
  d.at_eof = false;
  d.at_bof = false;
  d.was_found = false;
  d.pos.reset();
  d.pending_append = true;
  d.keys_pending = true;
  return true;
}

bool Table::lockRecord(uint32_t recno) {
  Impl& d = *impl_;
  if (d.locks.count(recno)) return true;
  if (d.shared()) {
    if (!d.file.tryLock(dbf::kRecordLock + recno, 1, LockKind::Exclusive)) return false;
    // The record may have changed since it was read: read it again under the lock.
    if (recno == d.recno && !d.at_eof && !d.changed && !d.pending_append && !d.keys_pending) {
      d.refresh();
      auto keep = d.pos;
      d.load(recno);
      d.pos = keep;
    }
  }
  d.locks.insert(recno);
  return true;
}

void Table::unlockRecord(uint32_t recno) {
  Impl& d = *impl_;
  if (recno == d.recno) d.commit();
  if (!d.locks.erase(recno)) return;
  if (d.shared()) d.file.unlock(dbf::kRecordLock + recno, 1);
}

void Table::unlockAll() {
  Impl& d = *impl_;
  d.commit();
  if (d.shared())
    for (uint32_t l : d.locks) d.file.unlock(dbf::kRecordLock + l, 1);
  d.locks.clear();
}

}  // namespace postkeep::xbase

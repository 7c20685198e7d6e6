// Table: the structural index bag: attaching it (trusted, checked, rebuilt),
// closing it, and building tags.
#include <algorithm>

#include "xbase/key_expr.h"
#include "xbase/table_impl.h"

namespace postkeep::xbase {

RecordScan Table::Impl::scanner() {
  return [this](const std::function<void(uint32_t, const uint8_t*)>& visit) {
    size_t len = header.record_length;
    uint32_t per = static_cast<uint32_t>(std::max<size_t>(1, (1u << 20) / len));
    std::vector<uint8_t> buf;
    for (uint32_t first = 1; first <= count(); first += per) {
      uint32_t n = std::min(per, count() - first + 1);
      buf.resize(size_t{n} * len);
      file.readExact(offsetOf(first), buf.data(), buf.size(), "record");
      for (uint32_t i = 0; i < n; ++i) visit(first + i, buf.data() + size_t{i} * len);
    }
  };
}

// Opens the bag at `cdx`. A bag whose stamp says that it matches the table
// is trusted after a look at its edges (directory, tag headers, each tag's
// root and first and last leaf): damage elsewhere is reported when its
// page is read, and marks the bag for rebuilding at the next open. Any
// other bag is checked whole first.
//
// A bag whose trees are damaged (a writer killed while it flushed pages)
// is built anew from its tag definitions, when nobody else has the table
// open; a bag whose definitions cannot be read is reported.
std::unique_ptr<CdxBag> Table::Impl::openBag(const std::filesystem::path& cdx) {
  try {
    auto b = CdxBag::open(cdx, layout, false, check_whole_index ? CdxBag::Check::Full : CdxBag::Check::Edges);
    CdxBag::Stamp st = b->stamp();
    bool trusted = st.present && !st.dirty && st.record_count == count();
    if (!trusted && !check_whole_index) b->checkAll();
    return b;
  } catch (const Error& damaged) {
    if (damaged.code() != Error::Code::Corrupt || !rebuild_stale || !soleOpener()) throw;
    std::vector<TagInfo> defs;
    try {
      defs = CdxBag::readTagDefinitions(cdx, layout);
    } catch (const Error&) {
      throw damaged;
    }
    IndexLock guard(*this, LockKind::Exclusive);
    auto fresh = CdxBag::create(cdx, layout);
    for (const TagInfo& tag : defs) fresh->addTag(tag.name, tag.expression, tag.unique, scanner());
    fresh->setStamp(count(), false);
    fresh->flush();
    return fresh;
  }
}

// A bag whose stamp does not match the table (other record count, or a
// writer that never closed) is rebuilt, when nobody else has the table open.
void Table::Impl::attachBag(std::unique_ptr<CdxBag> b) {
  bagChanged();
  bag = std::move(b);
  bag_damaged = false;
  tag_count = static_cast<int>(bag->tags().size());
  order = -1;
  order_name.clear();
  pos.reset();
  CdxBag::Stamp st = bag->stamp();
  bag_stale = st.present && (st.dirty || st.record_count != count()) && soleOpener();
  if (bag_stale && rebuild_stale) {
    bag_stale = false;
    IndexLock guard(*this, LockKind::Exclusive);
    bag->rebuild(scanner());
    bag->setStamp(count(), wrote);
    bag->flush();
  }
}

void Table::Impl::closeBag() {
  if (!bag) return;
  bagChanged();
  if (bag_damaged) {
    bag->discard();  // marked stale on disk already; the next open rebuilds it
  } else {
    if (wrote && !bag_stale && soleOpener()) bag->setStamp(count(), false);
    bag->flush();
    bag->close();
  }
  bag.reset();
  tag_count = 0;
  order = -1;
  order_name.clear();
  pos.reset();
}

void Table::Impl::noteBagDamage() {
  if (!bag || bag_damaged) return;
  bag_damaged = true;
  try {
    bag->markStale();
  } catch (const Error&) {
    // The bag cannot be written: the damage is reported all the same.
  }
}

void Table::Impl::refreshBag() {
  if (bag && shared()) {
    IndexLock g(*this, LockKind::Shared);
    uint32_t counter = noticingDamage([&] { return bag->changeCounter(); });
    if (counter != bag_counter) {
      bag_counter = counter;
      ++changes;
    }
  }
}

// ---------------------------------------------------------------------------

std::vector<TagInfo> Table::tags() const { return impl_->bag ? impl_->bag->tags() : std::vector<TagInfo>{}; }
bool Table::hasBag() const { return static_cast<bool>(impl_->bag); }
bool Table::bagStale() const { return impl_->bag && impl_->bag_stale; }
std::filesystem::path Table::bagPath() const { return impl_->bag ? impl_->bag->path() : std::filesystem::path(); }

void Table::createTag(std::string_view name, std::string_view expression, bool unique) {
  Impl& d = *impl_;
  if (d.shared()) throw Error(Error::Code::Usage, d.alias + ": tags are created on an exclusively opened table");
  d.commit();
  if (!d.bag) {
    std::filesystem::path cdx = companion(d.path, ".CDX");
    if (fileExists(cdx)) {
      d.attachBag(d.openBag(cdx));
    } else {
      d.bag = CdxBag::create(cdx, d.layout);
      d.bag->setStamp(d.count(), d.wrote);
    }
  }
  if (!(d.header.flags & dbf::kFlagStructuralCdx) && d.bag->path() == companion(d.path, ".CDX")) {
    d.header.flags |= dbf::kFlagStructuralCdx;
    d.file.writeAt(28, &d.header.flags, 1);
  }
  d.bagChanged();
  d.bag->addTag(name, expression, unique, d.scanner());
  d.tag_count = static_cast<int>(d.bag->tags().size());
  d.bag->setStamp(d.count(), d.wrote || d.bag_stale);
  d.bag->flush();
  d.placeInOrder();
}

void Table::setIndex(const std::filesystem::path& cdx) {
  Impl& d = *impl_;
  d.commit();
  d.closeBag();
  d.attachBag(d.openBag(cdx));
}

void Table::closeIndex() {
  impl_->commit();
  impl_->closeBag();
}

std::string Table::evalKey(std::string_view expression) const {
  return KeyExpr::compile(expression, impl_->layout).eval(impl_->rec.data());
}

void Table::reindex() {
  Impl& d = *impl_;
  if (!d.bag) throw Error(Error::Code::Usage, d.alias + ": no index bag to rebuild");
  d.commit();
  d.refresh();
  d.bagChanged();
  {
    Impl::IndexLock guard(d, LockKind::Exclusive);
    d.bag->rebuild(d.scanner());
    d.bag->setStamp(d.count(), d.wrote);
    d.bag->flush();
  }
  d.bag_stale = false;
  d.placeInOrder();
}

}  // namespace postkeep::xbase

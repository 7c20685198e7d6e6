// Table: the structural index bag: attaching it (trusted, checked, rebuilt),
// building it anew, closing it.
#include <algorithm>

#include "xbase/key_expr.h"
#include "xbase/table_impl.h"
#include "xbase/text.h"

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

void Table::Impl::requireTableWritable() const {
  if (read_only) throw Error(Error::Code::Usage, path.string() + " is open for reading only");
}

// Opens the bag at `cdx`. A bag whose stamp says that it matches the table
// is trusted after a look at its edges (directory, tag headers, each tag's
// root and first and last leaf): damage elsewhere is reported when its
// page is read, and marks the bag for rebuilding at the next open. Any
// other bag is checked whole first, under the index lock, so that a writer
// of another process does not change it meanwhile.
//
// A bag whose trees are damaged (a writer killed while it flushed pages)
// is built anew from its tag definitions, when nobody else has the table
// open; a bag whose definitions cannot be read is reported.
std::unique_ptr<CdxBag> Table::Impl::openBag(const std::filesystem::path& cdx) {
  try {
    IndexLock guard(*this, LockKind::Shared);
    auto b = CdxBag::open(cdx, layout, read_only, check_whole_index ? CdxBag::Check::Full : CdxBag::Check::Edges);
    CdxBag::Stamp st = b->stamp();
    bool trusted = st.present && !st.dirty && st.record_count == count();
    if (!trusted && !check_whole_index) b->checkAll();
    return b;
  } catch (const Error& damaged) {
    if (damaged.code() != Error::Code::Corrupt || read_only || !rebuild_stale || !soleOpener()) throw;
    std::vector<TagInfo> defs;
    try {
      defs = CdxBag::readTagDefinitions(cdx, layout);
    } catch (const Error&) {
      throw damaged;
    }
    IndexLock guard(*this, LockKind::Exclusive);
    CdxBag::build(cdx, layout, defs, scanner(), count(), wrote);
    return CdxBag::open(cdx, layout, false, CdxBag::Check::Edges);
  }
}

void Table::Impl::attachBag(std::unique_ptr<CdxBag> b) {
  bagChanged();
  bag = std::move(b);
  bag_damaged = false;
  bag_problem.clear();
  tag_count = static_cast<int>(bag->tags().size());
  order = -1;
  order_name.clear();
  pos.reset();
  bag_stale = staleOnDisk(bag->stamp());
  if (bag_stale && rebuild_stale && !read_only) rebuildBag(bag->tags());
}

void Table::Impl::rebuildBag(const std::vector<TagInfo>& defs, std::filesystem::path cdx) {
  requireTableWritable();
  if (!soleOpener())
    throw Error(Error::Code::Busy, path.string() + " is in use by another process; its index is rebuilt only when "
                                                   "nobody else has it open");
  if (cdx.empty()) cdx = bag ? bag->path() : companion(path, ".CDX");
  {
    // The old bag stays attached until the new one is in place: a build
    // that fails leaves everything as it was.
    IndexLock guard(*this, LockKind::Exclusive);
    CdxBag::build(cdx, layout, defs, scanner(), count(), wrote);
  }
  auto fresh = CdxBag::open(cdx, layout, false, CdxBag::Check::Edges);
  if (bag) bag->discard();
  bagChanged();
  bag = std::move(fresh);
  bag_damaged = false;
  bag_stale = false;
  bag_problem.clear();
  tag_count = static_cast<int>(bag->tags().size());
  order = order_name.empty() ? -1 : bag->tagIndex(order_name);
  if (order < 0) order_name.clear();
  placeInOrder();
  if (!(header.flags & dbf::kFlagStructuralCdx) && cdx == companion(path, ".CDX")) {
    header.flags |= dbf::kFlagStructuralCdx;
    file.writeAt(28, &header.flags, 1);
  }
}

void Table::Impl::closeBag() {
  if (!bag) return;
  bagChanged();
  std::unique_ptr<CdxBag> b = std::move(bag);
  tag_count = 0;
  order = -1;
  order_name.clear();
  pos.reset();
  if (bag_damaged || read_only) {
    b->discard();  // a damaged bag is marked stale on disk already; the next open rebuilds it
    return;
  }
  // The stamp says "matches" only when everything before it was written:
  // a bag that cannot be flushed keeps "being written" on disk.
  if (wrote && !bag_stale && soleOpener()) b->setStamp(count(), false);
  b->close();
}

void Table::Impl::noteBagDamage() {
  if (!bag || bag_damaged) return;
  bag_damaged = true;
  if (read_only) return;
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
bool Table::bagStale() const { return impl_->bag_stale; }
const std::string& Table::bagProblem() const { return impl_->bag_problem; }
std::filesystem::path Table::bagPath() const { return impl_->bag ? impl_->bag->path() : std::filesystem::path(); }

void Table::createTag(std::string_view name, std::string_view expression, bool unique) {
  Impl& d = *impl_;
  if (d.shared()) throw Error(Error::Code::Usage, d.alias + ": tags are created on an exclusively opened table");
  d.requireTableWritable();
  d.commit();
  std::filesystem::path cdx = companion(d.path, ".CDX");
  if (!d.bag && fileExists(cdx)) d.attachBag(d.openBag(cdx));
  std::vector<TagInfo> defs = tags();
  const std::string upper = upperAscii(name);
  if (std::any_of(defs.begin(), defs.end(), [&](const TagInfo& t) { return t.name == upper; }))
    throw Error(Error::Code::Usage, cdx.string() + ": index tag " + upper + " exists already");
  defs.push_back(TagInfo{std::string(name), std::string(expression), unique, 0});
  d.rebuildBag(defs, d.bag ? d.bag->path() : cdx);
}

void Table::rebuildIndex(const std::vector<TagInfo>& tags) {
  Impl& d = *impl_;
  d.requireTableWritable();
  d.commit();
  d.refresh();
  d.rebuildBag(tags);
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
  rebuildIndex(d.bag->tags());
}

}  // namespace postkeep::xbase

// A dBASE table (FoxPro 2.x DBF) with its FPT memo file and its structural
// CDX index bag, as one object with a current record.
//
// On-disk contract: see dbf_format.h, fpt_format.h and cdx_format.h.
// Navigation honours the controlling tag, the filter and the program-wide
// "hide deleted rows" switch; reads and writes act on the current record.
// Field changes are buffered and written by commit(), or implicitly by any
// move to another record and by close(), as xBase engines do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/field.h"
#include "xbase/record_view.h"

namespace postkeep::xbase {

namespace detail {
struct TableLink;
}

enum class OpenMode { Exclusive, Shared };

struct TagInfo {
  std::string name;        // upper-case, up to 10 characters
  std::string expression;  // key expression as stored in the bag
  bool unique = false;
  uint16_t key_length = 0;
};

// Choices for Table::open beyond the mode.
struct OpenOptions {
  // Rebuild a bag whose stamp does not match the table (see CdxBag::Stamp).
  // Off for tools that want to inspect the bag as it is.
  bool rebuild_stale_index = true;
  // Walk and check the whole bag even when its stamp says that it matches
  // the table (which is otherwise trusted after a look at its edges).
  bool check_whole_index = false;
  // Open every file for reading only (taking the shared open lock, whatever
  // the mode): nothing is ever written, no bag rebuilt or marked. A damaged
  // bag is then left unattached (see bagProblem()) instead of failing the
  // open.
  bool read_only = false;
  // Attach the structural bag when it exists (off for a tool that rebuilds
  // it from scratch).
  bool attach_index = true;
};

// The structural bag of a table: the same folder and base name, extension
// .CDX in the case of the table's own extension (an existing file in the
// other case is taken when that one is missing).
std::filesystem::path structuralBagPath(const std::filesystem::path& dbf);

// The program-wide "hide deleted rows" switch (xBase SET DELETED ON). On by
// default: navigation, filters, seeks and visible counts skip marked rows.
void setHideDeleted(bool hide);
bool hideDeleted();

class Table final : public RecordView {
 public:
  using Filter = RecordFilter;

  // Creates an empty table with these fields (and an empty memo file when a
  // field is of type M). Overwrites nothing: an existing file is an Error(Io).
  // Throws Error(Busy) when another process holds the file.
  static void create(const std::filesystem::path& dbf, const std::vector<FieldDef>& fields);

  // Opens the table (and its memo file, and the index bag of the same base
  // name with extension .CDX when it exists, as the structural bag). The alias
  // defaults to the upper-cased base name. Throws Error(NotFound), Error(Busy)
  // when another process holds a conflicting lock, Error(Corrupt), Error(Io).
  // A bag whose stamp says that it matches the table is trusted after a look
  // at its edges; damage found later in it is an Error(Corrupt) when the
  // page is read, and the bag is rebuilt at the next open. A bag that may
  // not match is checked whole, and rebuilt from the table when it does not.
  static std::unique_ptr<Table> open(const std::filesystem::path& dbf, OpenMode mode,
                                     std::string alias = {});
  static std::unique_ptr<Table> open(const std::filesystem::path& dbf, OpenMode mode, std::string alias,
                                     const OpenOptions& options);

  ~Table() override;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Writes pending changes and releases the files and locks.
  void close();

  const std::filesystem::path& path() const;
  const std::string& alias() const;
  OpenMode mode() const;
  const std::vector<FieldDef>& fields() const override;
  uint8_t versionByte() const;
  // Complete records the file held past its header when it was opened: the
  // count, or one more after an append that did not finish. More than that
  // is a damaged count, which only a read-only open accepts: it then
  // says so here ("" otherwise) and reads the counted records.
  uint64_t recordsInFile() const;
  const std::string& countProblem() const;
  // Sets the header's count to the records the file holds, after checking
  // that each record past the old count looks like one (Error(Corrupt)
  // naming the first that does not, and nothing changed). The table must
  // not be open. Returns the old and the new count.
  static std::pair<uint32_t, uint32_t> restoreRecordCount(const std::filesystem::path& dbf);
  uint8_t tableFlags() const;  // header byte 28
  Date lastUpdate() const;

  // --- navigation -------------------------------------------------------
  uint32_t recCount() const;  // records in the file, deleted ones included
  uint32_t recNo() const override;  // current record; recCount()+1 at end of file
  bool eof() const;
  bool bof() const;
  void goTop();
  void goBottom();
  void goTo(uint32_t recno);  // physical record, regardless of order/filter
  void skip(int64_t n = 1);   // n visible records in the current order

  // Exact seek of a whole key (or of a leading part of the key when shorter)
  // in the controlling tag; positions on the first visible match and returns
  // true, else goes to end of file and returns false.
  bool seek(std::string_view key);
  bool found() const;

  // Visible records (filter and hide-deleted honoured) in the current order.
  uint64_t countVisible();

  // --- fields ------------------------------------------------------------
  // Reading: the getters of RecordView (getRaw, getString, view, getNumber,
  // getDate, getLogical) read the current record with its pending changes.
  //
  // Writing, to the current record (committed by commit() or the next move):
  // C: cut at the width without splitting a UTF-8 character, blank padded;
  // M: stored in the memo file (empty text clears the reference);
  // N: set from text with setNumber's layout rules.
  void setString(std::string_view field, std::string_view value);
  void setNumber(std::string_view field, double value);  // right-aligned, '*' on overflow
  void setDate(std::string_view field, const Date& value);

  // Writes the current record (fields and memos) and keeps every tag current.
  void commit();

  bool deleted() const override;
  void deleteRecord();  // mark
  void recall();        // unmark

  // Appends a blank record, makes it current and locks it (releasing other
  // record locks). Returns false when the append lock cannot be had because
  // another process holds it.
  bool appendBlank();

  // --- locks (cross-process; meaningful in shared mode) ---------------------
  bool lockRecord(uint32_t recno);  // keeps other locks
  void unlockRecord(uint32_t recno);
  void unlockAll();

  // --- filter -----------------------------------------------------------
  void setFilter(Filter predicate, std::string description);
  void clearFilter();
  const std::string& filterText() const;  // "" when no filter
  bool hasFilter() const;
  const Filter& filter() const;  // empty when no filter

  // --- index bag ----------------------------------------------------------
  std::vector<TagInfo> tags() const;  // of the open bag, in bag order
  bool hasBag() const;
  // Whether the bag's stamp did not match the table when it was attached
  // and it was not rebuilt (OpenOptions::rebuild_stale_index off). A
  // read-only open leaves such a bag unattached (hasBag() false) and says
  // so here.
  bool bagStale() const;
  // Why the structural bag exists but is not attached (a read-only open of
  // a damaged bag); "" otherwise.
  const std::string& bagProblem() const;
  std::filesystem::path bagPath() const;
  // Adds a tag to the bag (creating FORUM.CDX-style structural bag when
  // none), building it from every record. The table must be exclusive. The
  // bag is built anew beside the old one and replaces it in one step.
  void createTag(std::string_view name, std::string_view expression, bool unique = false);
  // Builds the structural bag anew with exactly these tags (in this order)
  // from every record, replacing the bag of that name whole (a damaged one
  // included), and attaches it. Nobody else may have the table open
  // (Error(Busy)).
  void rebuildIndex(const std::vector<TagInfo>& tags);
  // Attaches the bag at this path as the only index (replacing the open one),
  // trusted, checked and rebuilt as at open.
  void setIndex(const std::filesystem::path& cdx);
  void closeIndex();
  // Makes the named tag controlling; "" gives physical record order.
  void setOrder(std::string_view tag);
  const std::string& order() const;
  // Evaluates a key expression of the open bag's dialect for the current record.
  std::string evalKey(std::string_view expression) const;
  // Rebuilds every tag of the attached bag from the table (rebuildIndex
  // with the bag's own tags).
  void reindex();
  // Compares every tag with the table; returns one line per difference (empty when consistent).
  std::vector<std::string> checkIndex();
  // Checks every memo reference of every record: a block number, a memo
  // inside the file with a sound header, no two memos sharing blocks.
  // Returns one line per fault (empty when sound).
  std::vector<std::string> checkMemos();

  // Appends every visible record of another table, matching fields by name
  // (memo texts and deletion marks included); fields the other table lacks,
  // and values that do not convert, stay empty. The other table is read
  // only.
  void appendFrom(const std::filesystem::path& other);
  // With `only_missing`, the records this table holds already are left out,
  // each as often as it is here: a record is held when one of this table
  // has the same values (as this table stores them) in the fields both
  // tables share. For finishing a copy that was broken off.
  void appendFrom(const std::filesystem::path& other, bool only_missing);

 protected:
  const RecordLayout& recordLayout() const override;
  const uint8_t* recordBytes() const override;
  std::string_view memoText(size_t field) const override;
  const std::string& viewName() const override;

 private:
  friend class Cursor;
  // What cursors hold on to: cleared when the table closes.
  std::shared_ptr<detail::TableLink> readerLink() const;
  Table();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace postkeep::xbase

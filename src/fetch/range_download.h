// The range download: every topic of a range of topic numbers fetched page by
// page, in ascending order, parsed and stored, with progress, the time left
// and the run's error list at the end. Up to appConfig().Jobs requests are
// kept in flight while the pages are parsed and stored strictly in topic and
// page order, so the table, the running numbers, the status texts and the
// error list come out as with one request at a time.
#pragma once

#include <cstdint>

#include "fetch/page_source.h"

namespace postkeep::fetch {

// Whether a range download is under way (the dialog's running flag).
bool rangeRunning();

// Opens the range dialog ("DlRange", through the download view) proposing
// the 101 topics around the highest stored topic; restores the post table's
// filter when the dialog has closed. "need DBF" when no post table is open.
void DOWNLOADRANGE();

// The dialog's "Go": refuses a range of less than 100 more topics than the
// first ("End must be >= Start + 100"), then runs it. `bottomRecNo` is the
// record the grid goes to afterwards. Returns whether it ran.
bool DODOWNLOADNOW(int64_t first, int64_t last, uint32_t bottomRecNo);

// DODOWNLOADNOW without the range check (any last >= first): the error list
// emptied, the run, the error list shown ("RESULT"), the grid refreshed.
void runRangeDownload(int64_t first, int64_t last, uint32_t bottomRecNo);

// The driver loop over first..last (inclusive).
void STARTDOWNLOAD(int64_t first, int64_t last);

namespace dlrange {
// Escape in the range dialog: closes it when idle, else asks
// "Break Download ?" and on yes sets the stop request.
void BREAKDOWNLOAD();
}  // namespace dlrange

}  // namespace postkeep::fetch

#include "app/cli_fetch_session.h"
#include "app/cli_forum.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/forums.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/code_refresh.h"
#include "fetch/download_view.h"
#include "fetch/page_fetcher.h"
#include "tools/curl_transfer.h"
#include "tools/http_curl.h"
#include "xbase/work_areas.h"

namespace postkeep::app {
namespace {

volatile std::sig_atomic_t interrupts = 0;

extern "C" void onInterrupt(int) {
  if (interrupts < 2) interrupts = interrupts + 1;
}

// The download screens on a terminal: a progress bar with the time left on
// stderr when it is a terminal, the error list kept for the end.
class TerminalView : public fetch::DownloadView {
 public:
  explicit TerminalView(bool tty) : tty_(tty) {}

  void unitDone(int64_t done, int64_t total) override {
    if (!tty_ || total <= 0) return;
    constexpr int kWidth = 30;
    int filled = static_cast<int>(done * kWidth / total);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r[%s] %lld/%lld  %s\033[K", bar.c_str(), static_cast<long long>(done),
                 static_cast<long long>(total), info_.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  void sayInfo(std::string_view text) override { info_ = std::string(text); }
  void listLog(const std::vector<fetch::ErrorEntry>& entries) override {
    errors_.insert(errors_.end(), entries.begin(), entries.end());
  }
  // Clears the progress line before other output.
  void clearLine() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
  }

  std::vector<fetch::ErrorEntry> errors_;

 private:
  bool tty_;
  bool drawn_ = false;
  std::string info_;
};

// The terminal screen with Ctrl+C served at every event pump.
class SessionUi : public core::TerminalUi {
 public:
  explicit SessionUi(TerminalView& view) : view_(view) {}
  void msgBox(std::string_view text, std::string_view title, core::MsgIcon icon) override {
    view_.clearLine();
    core::TerminalUi::msgBox(text, title, icon);
  }
  void msgBoxTimed(std::string_view text, std::string_view title, core::MsgIcon icon, int ms) override {
    view_.clearLine();
    core::TerminalUi::msgBoxTimed(text, title, icon, ms);
  }
  void pumpEvents() override {
    if (interrupts >= 1) {
      fetch::fetchFlags().stopRequest = true;
      fetch::codeRefreshFlags().stopRequest = true;
    }
    if (interrupts >= 2) {
      // No record is half written at an event pump: close the tables and go.
      view_.clearLine();
      xbase::workAreas().closeAll();
      core::closeDebugLog();
      std::fprintf(stderr, "postkeep-cli: stopped at once, tables closed\n");
      std::fflush(stderr);
      std::_Exit(130);
    }
  }

 private:
  TerminalView& view_;
};

struct SessionState {
  std::unique_ptr<TerminalView> view;
  std::unique_ptr<SessionUi> ui;
  struct sigaction previous {};
};

SessionState& state() {
  static SessionState s;
  return s;
}

}  // namespace

std::string requiredOption(Args& args, const char* name) {
  std::optional<std::string> value = args.option(name);
  if (!value) throw UsageError(std::string(name) + " is required");
  return *value;
}

int64_t numberOption(Args& args, const char* name, bool required, int64_t fallback) {
  std::optional<std::string> text = args.option(name);
  if (!text) {
    if (required) throw UsageError(std::string(name) + " is required");
    return fallback;
  }
  try {
    size_t used = 0;
    long long value = std::stoll(*text, &used);
    if (used != text->size()) throw std::invalid_argument(*text);
    return value;
  } catch (const std::exception&) {
    throw UsageError(std::string(name) + " needs a whole number, not '" + *text + "'");
  }
}

FetchSession::FetchSession(Context& ctx, const std::string& forum) : ctx_(ctx) {
  openWorkingForum(ctx, forum);

  tools::installCurlHttp();
  interrupts = 0;
  tools::setTransferInterrupt([] { return interrupts >= 2; });
  auto& s = state();
  s.view = std::make_unique<TerminalView>(::isatty(STDERR_FILENO) == 1);
  s.ui = std::make_unique<SessionUi>(*s.view);
  core::setUi(s.ui.get());
  fetch::setDownloadView(s.view.get());
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &s.previous);
  fetch::fetchFlags() = {};
  fetch::skippedPages().clear();
}

FetchSession::~FetchSession() {
  auto& s = state();
  // finish() closed the tables and told; on any other way out this closes
  // them without a word (a destructor cannot report).
  try {
    xbase::workAreas().closeAll();
  } catch (const std::exception&) {
  }
  // Ctrl+C keeps being served until the tables are closed.
  sigaction(SIGINT, &s.previous, nullptr);
  tools::setTransferInterrupt(nullptr);
  if (core::settings().LDEBUG) core::closeDebugLog();
  fetch::setDownloadView(nullptr);
  core::setUi(nullptr);
  s.ui.reset();
  s.view.reset();
}

uint32_t FetchSession::records() const {
  xbase::Table* table = xbase::workAreas().at(1);
  return table ? table->recCount() : 0;
}

bool FetchSession::interrupted() const { return interrupts > 0; }

const std::vector<fetch::ErrorEntry>& FetchSession::errors() const { return state().view->errors_; }

int FetchSession::finish(std::ostream& out, const std::string& summary) {
  auto& s = state();
  s.view->clearLine();
  out << summary << "\n";
  // Failures of a renewal stay in the list instead of going to the window.
  std::vector<fetch::ErrorEntry> errors = s.view->errors_;
  errors.insert(errors.end(), fetch::errorList().begin(), fetch::errorList().end());
  // The tables are closed here, so that a last write that fails is told too.
  try {
    xbase::workAreas().closeAll();
  } catch (const std::exception& e) {
    errors.push_back({std::string("Error close DBF : ") + e.what(), 0, 0});
  }
  bool refused = false;
  for (const auto& page : fetch::skippedPages()) {
    out << "not fetched, HTTP status " << page.status << ": " << page.url << "\n";
    if (page.status != 404) refused = true;
  }
  if (!errors.empty()) {
    out << "Error List\n";
    for (const auto& e : errors) out << e.text << "\trecord " << e.recno << "\n";
  }
  if (interrupts > 0) {
    out << "stopped by request\n";
    return 130;
  }
  return errors.empty() && !refused ? 0 : 1;
}

}  // namespace postkeep::app

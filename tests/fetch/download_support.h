// Test doubles for the download code: a screen that records what it is shown
// and scripted HTTP request objects.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ui.h"
#include "fetch/http_request.h"

namespace postkeep::fetch::testing {

struct Shown {
  std::string kind;  // "box", "timed", "status"
  std::string text;
  std::string title;  // icon keyword for "status"
  int ms = 0;
  friend bool operator==(const Shown&, const Shown&) = default;
};

class RecordingUi : public core::Ui {
 public:
  RecordingUi() { core::setUi(this); }
  ~RecordingUi() override { core::setUi(nullptr); }
  void msgBox(std::string_view text, std::string_view title, core::MsgIcon) override {
    shown.push_back({"box", std::string(text), std::string(title), 0});
  }
  void msgBoxTimed(std::string_view text, std::string_view title, core::MsgIcon, int ms) override {
    shown.push_back({"timed", std::string(text), std::string(title), ms});
  }
  bool msgYesNo(std::string_view text, std::string_view) override {
    questions.emplace_back(text);
    return yes;
  }
  void statusLine(std::string_view text, std::string_view icon) override {
    shown.push_back({"status", std::string(text), std::string(icon), 0});
  }
  void pumpEvents() override {
    ++pumps;
    if (onPump) onPump();
  }
  void setCursor(std::string_view) override {}

  std::vector<Shown> boxes() const {
    std::vector<Shown> out;
    for (const auto& s : shown)
      if (s.kind != "status") out.push_back(s);
    return out;
  }

  std::vector<Shown> shown;
  std::vector<std::string> questions;
  bool yes = false;
  int pumps = 0;
  std::function<void()> onPump;
};

// What a scripted request does when sent.
struct Script {
  int status = 200;
  std::string body;
  bool fail = false;           // send raises HttpError(description, "send", code)
  std::string description = "Couldn't connect to server";
  long code = 7;
  int stateAfterSend = 4;      // readyState after a send that raises nothing
  bool neverOpens = false;     // readyState stays 0 after open
};

class ScriptedRequest : public HttpRequest {
 public:
  ScriptedRequest(Script script, std::vector<std::string>* log) : script_(std::move(script)), log_(log) {}
  void open(std::string_view, std::string_view url, bool) override {
    url_ = std::string(url);
    state_ = script_.neverOpens ? 0 : 1;
  }
  void setRequestHeader(std::string_view name, std::string_view value) override {
    headers_.push_back(std::string(name) + ": " + std::string(value));
  }
  int readyState() const override { return state_; }
  void send(std::string_view) override {
    if (log_) log_->push_back(url_);
    if (script_.fail) throw HttpError(script_.description, "send", script_.code);
    state_ = script_.stateAfterSend;
  }
  int status() const override { return state_ == 4 ? script_.status : 0; }
  const std::string& responseBody() const override { return script_.body; }
  std::string responseText() const override { return script_.body; }
  void abort() override { aborted_ = true; }

  std::vector<std::string> headers_;
  bool aborted_ = false;

 private:
  Script script_;
  std::vector<std::string>* log_;
  std::string url_;
  int state_ = 0;
};

// Installs a factory handing out requests that follow `script` (the same for
// every request); removes it again at the end.
class ScriptedHttp {
 public:
  explicit ScriptedHttp(Script script = {}) : script_(std::move(script)) {
    setHttpFactory([this](std::string_view progid) -> std::unique_ptr<HttpRequest> {
      progids.emplace_back(progid);
      return std::make_unique<ScriptedRequest>(script_, &sent);
    });
  }
  ~ScriptedHttp() { setHttpFactory(nullptr); }
  void set(Script script) { script_ = std::move(script); }

  std::vector<std::string> progids;
  std::vector<std::string> sent;

 private:
  Script script_;
};

}  // namespace postkeep::fetch::testing

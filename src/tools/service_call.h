// Calls to the outside web services (translation, IP information) that never
// freeze a window.
//
// How a window uses them
// ----------------------
// Everything runs on the GUI thread, like the rest of the program. A service
// call (TRANSLATEBYGOOGLE in translate.h; IP_INFO and IPPUBLICA in ip_info.h)
// sends its request and, while the reply is on its way, lets pending window
// events run through core::ui().pumpEvents() at least every 50 ms
// (fetch::kWaitHookIntervalMs). The window stays painted and usable however
// slow the service is. The call returns when the reply is in, when the
// request time-outs of the settings (appConfig().ConnectTimeout and
// RequestTimeout) have run out (a failure with its box), or soon after it was
// cancelled.
//
// Because events run inside the call, a handler may start a second call
// before the first has returned: the user moves to the next post while the
// previous one is still being translated. Give each window one ServiceSlot
// and pass slot.start() to every call. start() cancels the call still
// waiting, so only the newest result reaches the window: the newer call runs
// to its end inside the older one's event pump, then the older one returns
// CallEnd::Cancelled. Cancel the slot when the window closes (its destructor
// does too): the call in flight then ends within one pump interval. A
// cancelled call shows nothing, and its caller must return at once without
// touching the window, which may be gone by then.
//
//   class TranslateWindow ... {
//     tools::ServiceSlot slot_;  // declared before anything a call touches
//     void translate(const std::string& text) {
//       tools::TranslateResult r =
//           tools::TRANSLATEBYGOOGLE(text, core::settings().CTRANSLATECP, slot_.start());
//       if (r.end == tools::CallEnd::Cancelled) return;
//       if (r.end == tools::CallEnd::Failed) return showBox(r.box);  // the text stays
//       setText(r.text);
//     }
//     void closeEvent(QCloseEvent*) override { slot_.cancel(); ... }
//   };
//
// The services are named by settings (appConfig().TranslateBase, IpInfoHost,
// PublicIpHost), each either a full base URL ("http://127.0.0.1:8080/path")
// or a bare host name, which means HTTPS on the host's root path.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/ui.h"
#include "fetch/http_request.h"

namespace postkeep::tools {

// How a service call ended.
enum class CallEnd {
  Done,       // the service answered; the result is valid
  Failed,     // the call's box says why
  Cancelled,  // superseded or its window closed: show nothing
};

// A message box for the window to show.
struct ServiceBox {
  std::string text;
  std::string title;
  core::MsgIcon icon = core::MsgIcon::Info;
};

// Tells a running call whether it is still wanted. A default control is
// never cancelled (for callers without a window, such as the command line).
class CallControl {
 public:
  CallControl() = default;
  bool cancelled() const { return flag_ && *flag_; }

 private:
  friend class ServiceSlot;
  explicit CallControl(std::shared_ptr<bool> flag) : flag_(std::move(flag)) {}
  std::shared_ptr<bool> flag_;
};

// The calls of one window: at most one is wanted at a time, the newest.
class ServiceSlot {
 public:
  ServiceSlot() = default;
  ~ServiceSlot() { cancel(); }
  ServiceSlot(const ServiceSlot&) = delete;
  ServiceSlot& operator=(const ServiceSlot&) = delete;

  // The control of a new call; the call started before it is cancelled.
  CallControl start();
  // Cancels the call started last (the window closes).
  void cancel();

 private:
  std::shared_ptr<bool> current_;
};

// The URL a service setting names: a text with "://" is taken as it is, a
// bare host name becomes "https://" + host + "/".
std::string serviceUrl(std::string_view setting);

// The building blocks of the calls, for the services' own code.

// Sends the opened request with that body, letting window events run while it
// waits. Returns false when the control cancelled it; transport failures are
// raised as fetch::HttpError.
bool sendPumped(fetch::HttpRequest& request, std::string_view body, const CallControl& control);
// Waits `ms` milliseconds, letting window events run at least every
// fetch::kWaitHookIntervalMs; false when the control cancelled it meanwhile.
bool pausePumped(int ms, const CallControl& control);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string wellFormedUtf8(std::string_view text);

}  // namespace postkeep::tools

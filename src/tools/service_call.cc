#include "tools/service_call.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/text_encoding.h"

namespace postkeep::tools {

CallControl ServiceSlot::start() {
  cancel();
  current_ = std::make_shared<bool>(false);
  return CallControl(current_);
}

void ServiceSlot::cancel() {
  if (current_) *current_ = true;
}

std::string serviceUrl(std::string_view setting) {
  if (setting.find("://") != std::string_view::npos) return std::string(setting);
  return "https://" + std::string(setting) + "/";
}

bool sendPumped(fetch::HttpRequest& request, std::string_view body, const CallControl& control) {
  request.setWaitHook([&control] {
    core::ui().pumpEvents();
    return !control.cancelled();
  });
  try {
    request.send(body);
  } catch (const fetch::HttpError&) {
    request.setWaitHook(nullptr);
    if (control.cancelled()) return false;
    throw;
  }
  request.setWaitHook(nullptr);
  // A binding that waits in one piece cannot be stopped early; its late
  // reply is dropped all the same.
  return !control.cancelled();
}

bool pausePumped(int ms, const CallControl& control) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    core::ui().pumpEvents();
    if (control.cancelled()) return false;
    auto now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(end - now, std::chrono::milliseconds(fetch::kWaitHookIntervalMs / 2)));
  }
}

std::string wellFormedUtf8(std::string_view text) {
  // Through UTF-16 and back: the decoder puts U+FFFD for every bad sequence.
  return core::utf16leToUtf8(core::utf8ToUtf16le(text));
}

}  // namespace postkeep::tools

#include "tools/translate.h"

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>

#include "core/app_config.h"

namespace postkeep::tools {
namespace {

// The wait for a request object that is not yet open: six waits of 500 ms.
constexpr int kOpenWaits = 6;
constexpr int kOpenWaitMs = 500;

// Reads a reply without building it in memory: keeps the first element of
// every segment array in the first element of the outer array, and only the
// position (not the content) of anything else, however deep it is nested.
class SegmentJoiner {
 public:
  using json = nlohmann::json;

  std::string text;

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const std::string&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool string(std::string& piece) {
    if (depth_ == kSegment && on_path_[kSegment] && index_[kSegment] == 0) text += piece;
    return value();
  }
  bool start_array(std::size_t) { return open(true); }
  bool start_object(std::size_t) { return open(false); }
  bool key(std::string&) { return true; }
  bool end_array() { return close(); }
  bool end_object() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // Levels: 1 the reply's outer array, 2 its first element (the segments),
  // 3 one segment.
  static constexpr std::size_t kSegments = 2;
  static constexpr std::size_t kSegment = 3;

  // Counts one more element of the container at the current level.
  bool value() {
    if (depth_ >= 1 && depth_ <= kSegment) ++index_[depth_];
    return true;
  }
  bool open(bool array) {
    bool on_path = array && (depth_ == 0 || (depth_ == 1 && on_path_[1] && index_[1] == 0) ||
                             (depth_ == kSegments && on_path_[kSegments]));
    value();
    ++depth_;
    if (depth_ <= kSegment) {
      on_path_[depth_] = on_path;
      index_[depth_] = 0;
    }
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  std::array<std::size_t, kSegment + 1> index_{};
  std::array<bool, kSegment + 1> on_path_{};
};

bool keepsAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == ',' ||
         c == '/' || c == ';' || c == '_';
}

std::string trimTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TranslateResult failed(std::string description, long code) {
  TranslateResult r;
  r.end = CallEnd::Failed;
  r.box = {translateErrorText(description, code), "", core::MsgIcon::Info};
  r.description = std::move(description);
  r.code = code;
  return r;
}

TranslateResult cancelled() {
  TranslateResult r;
  r.end = CallEnd::Cancelled;
  return r;
}

// A failure of the exchange's own checks (no error of the binding).
struct OwnCheckFailed {};

}  // namespace

std::string urlEncodeText(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size() * 3);
  for (char ch : utf8) {
    auto c = static_cast<unsigned char>(ch);
    if (keepsAsIs(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string translateUrl(std::string_view base_setting, std::string_view target) {
  std::string url = serviceUrl(base_setting);
  if (url.empty() || url.back() != '/') url += '/';
  return url + "translate_a/single?client=gtx&sl=auto&tl=" + std::string(target) + "&dt=t";
}

std::string joinTranslation(std::string_view reply) {
  SegmentJoiner joiner;
  if (!nlohmann::json::sax_parse(reply, &joiner)) return {};
  return std::move(joiner.text);
}

std::string translateErrorText(std::string_view description, long code) {
  std::string number = std::to_string(code);
  if (number.size() < 10) number.insert(0, 10 - number.size(), ' ');
  return " Error " + std::string(description) + " ( " + number + " )";
}

TranslateResult TRANSLATEBYGOOGLE(std::string_view text, std::string_view target, const CallControl& control) {
  std::unique_ptr<fetch::HttpRequest> request = fetch::createHttpRequest(fetch::kServerXmlHttp);
  if (!request) {
    TranslateResult r;
    r.end = CallEnd::Failed;
    r.box = {std::string(kNoRequestComponent), "", core::MsgIcon::Stop};
    return r;
  }
  struct Abort {
    fetch::HttpRequest& request;
    ~Abort() { request.abort(); }
  } abort_on_exit{*request};

  const std::string url = translateUrl(core::appConfig().TranslateBase, target);
  const std::string body = "q=" + urlEncodeText(text);
  std::optional<fetch::HttpError> error;
  try {
    request->open("POST", url, false);
    request->setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    request->setMaxReplyBytes(kMaxTranslationReply);
    for (int waits = 0; request->readyState() == 0;) {
      if (!pausePumped(kOpenWaitMs, control)) return cancelled();
      if (++waits >= kOpenWaits) throw OwnCheckFailed{};
    }
    if (!sendPumped(*request, body, control)) return cancelled();
    if (request->readyState() != 4 || request->status() != 200) throw OwnCheckFailed{};
    TranslateResult r;
    r.text = trimTrailingBlanks(joinTranslation(request->responseText()));
    return r;
  } catch (const fetch::HttpError& e) {
    error = e;
  } catch (const OwnCheckFailed&) {
  }
  // The code: the reply's status once there is one, else the binding's code,
  // else -1 for our own checks.
  long code = request->readyState() > 1 ? request->status() : error ? error->code() : -1;
  // Our binding's descriptions are UTF-8 already: no code page conversion.
  return failed(error ? error->description() : std::string(kNoDescription), code);
}

}  // namespace postkeep::tools

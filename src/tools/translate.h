// Translation of a post through the public translation web service at the
// TranslateBase setting, for the window "TranslateMemo" (which shows the
// result in RichEdit_Translate). See service_call.h for how a window calls it
// without freezing.
//
// The request: POST to <base>translate_a/single?client=gtx&sl=auto&tl=<target>&dt=t
// with the header "Content-Type: application/x-www-form-urlencoded" and the
// body "q=" + the URL-encoded text. (The text travels in the body rather than
// in the URL, which the service refuses above a few kilobytes.) The reply is
// JSON whose first element is an array of segments; the translation is the
// first element of every segment, joined in order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/service_call.h"

namespace postkeep::tools {

// Replies above this size fail (a translation of the longest post is a small
// fraction of it).
inline constexpr std::size_t kMaxTranslationReply = 4u * 1024u * 1024u;

// The description a failure of our own checks carries (spelled as the
// program has always shown it).
inline constexpr std::string_view kNoDescription = "None descripion";
// The stop box shown when no HTTP request object can be made.
inline constexpr std::string_view kNoRequestComponent = "Microsoft XML Core Services (MSXML) 6.0 is not installed.";

// The outcome of TRANSLATEBYGOOGLE.
struct TranslateResult {
  CallEnd end = CallEnd::Done;
  // Done: the translation with trailing blanks removed; empty when the
  // reply was no JSON (the window then empties its box).
  std::string text;
  // Failed: the box to show; the window keeps its previous text. Either the
  // stop box kNoRequestComponent (code 0) or the information box with an
  // empty title " Error " + description + " ( " + code in ten columns + " )".
  ServiceBox box;
  std::string description;  // Failed: kNoDescription or the binding's failure text
  long code = 0;            // Failed: the HTTP status, the binding's code, or -1
};

// Translates the UTF-8 text into the target language code (CTRANSLATECP,
// "DE" by default) through the service at appConfig().TranslateBase.
TranslateResult TRANSLATEBYGOOGLE(std::string_view text, std::string_view target = "DE",
                                  const CallControl& control = {});

// The pieces of the exchange.

// URL encoding of the service: letters, digits and . , / ; _ stay, a blank
// becomes "+", every other byte "%" and two upper-case hexadecimal digits.
std::string urlEncodeText(std::string_view utf8);
// The request URL for that service setting and target language.
std::string translateUrl(std::string_view base_setting, std::string_view target);
// The translation in a reply: the first elements of the segments of its
// first element, joined; "" when the reply is no JSON (also ill-formed UTF-8)
// or has no segments. Pieces that are not text are skipped.
std::string joinTranslation(std::string_view reply);
// The text of the failure box: " Error " + description + " ( " + code
// right-aligned in ten columns + " )".
std::string translateErrorText(std::string_view description, long code);

}  // namespace postkeep::tools

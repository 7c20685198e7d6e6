// Which links the program hands to the system, and how. A link text from a
// post body, the code viewer or the translation window, or a topic address,
// is opened only when it is a web, FTP or mail address; any other text (a
// file: or javascript: address, a local path) is refused, so that text from a
// downloaded page can never start a program or open a local file.
#pragma once

#include <string>
#include <string_view>

namespace postkeep::core {

enum class LinkKind {
  Web,      // http://, https://, ftp:// or www. (given http:// in front)
  Mail,     // mailto:..., or a text with "@" and no "/" (given mailto: in front)
  Refused,  // anything else
};

struct LinkTarget {
  LinkKind kind = LinkKind::Refused;
  std::string url;  // what to open (empty when refused)
};

// The target of a link text. The prefixes are matched ignoring case; a text
// holding a control character or a blank is refused.
LinkTarget linkTarget(std::string_view text);

}  // namespace postkeep::core

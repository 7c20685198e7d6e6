// The character set a page declares, and the page in UTF-8. phpBB 3 sends
// UTF-8; phpBB 2 boards send their language's character set (ISO-8859-1 for
// most western ones, windows-1251, KOI8-R, GB2312, Big5 ...) and say so in
// a <meta> element of the head.
#pragma once

#include <string>
#include <string_view>

namespace postkeep::fetch {

// The declared character set, lower case: a byte-order mark, an XML
// declaration's encoding or a <meta> charset (also inside http-equiv
// content) within the first 1024 bytes, as browsers look for it. Empty when
// the page declares none.
std::string declaredCharset(std::string_view page);

// Whether the page needs converting, and if so the page in UTF-8 in `out`.
// A page that declares UTF-8, US-ASCII or nothing is used as it is; labels
// of ISO-8859-1 and US-ASCII mean windows-1252, as browsers read them. A
// character set the system cannot convert is read as windows-1252 when the
// page is no valid UTF-8. Bytes that do not belong to the set become U+FFFD.
// `declared` (when given) receives declaredCharset(page).
bool toUtf8(std::string_view page, std::string& out, std::string* declared = nullptr);

}  // namespace postkeep::fetch

/*
 * Builds the engine's error message, adding the operating system's text after a colon when an
 * error number is given.
 */
#include "xbase/error.h"

#include <cstring>

namespace postkeep::xbase {
namespace {

std::string withSystemText(const std::string& text, int sys_errno) {
  // Zero means no system error, so the text stands alone.
  if (sys_errno == 0) return text;
  return text + ": " + std::strerror(sys_errno);
}

}  // namespace

Error::Error(Code code, std::string text, int sys_errno)
    : std::runtime_error(withSystemText(text, sys_errno)), code_(code), sys_errno_(sys_errno), text_(std::move(text)) {}

std::string Error::reason() const { return sys_errno_ != 0 ? std::strerror(sys_errno_) : std::string(what()); }

}  // namespace postkeep::xbase

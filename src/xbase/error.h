// Errors raised by the table engine.
#pragma once

#include <stdexcept>
#include <string>

namespace postkeep::xbase {

class Error : public std::runtime_error {
 public:
  enum class Code {
    Io,        // the operating system refused a read, write, open, rename...
    NotFound,  // the file does not exist
    Busy,      // another process holds a lock that this operation needs
    Corrupt,   // the file's bytes do not form a valid table, memo or index
    Usage,     // the caller asked for something that cannot be (unknown field...)
  };

  Error(Code code, std::string message, int sys_errno = 0)
      : std::runtime_error(std::move(message)), code_(code), sys_errno_(sys_errno) {}

  Code code() const noexcept { return code_; }
  int sysErrno() const noexcept { return sys_errno_; }  // errno, 0 when none

 private:
  Code code_;
  int sys_errno_;
};

}  // namespace postkeep::xbase

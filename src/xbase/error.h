// Errors raised by the table engine: one kind of error from every layer of
// it, carrying what failed, why, and a code the caller decides by.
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

  // `text` says what failed ("cannot write /data/FORUM.DBF", "/data/FORUM.DBF:
  // header length 200 does not fit 14 fields"). With the operating system's
  // error number its text follows after a colon in what().
  Error(Code code, std::string text, int sys_errno = 0);

  Code code() const noexcept { return code_; }
  int sysErrno() const noexcept { return sys_errno_; }  // errno, 0 when none
  // What failed, without the operating system's text.
  const std::string& text() const noexcept { return text_; }
  // Why, for the second line of a message box: the operating system's text
  // for a refused operation ("No space left on device", "Permission
  // denied"), else the whole message.
  std::string reason() const;

 private:
  Code code_;
  int sys_errno_;
  std::string text_;
};

}  // namespace postkeep::xbase

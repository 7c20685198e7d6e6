// Failing disks for tests, installed through the engine's file seam
// (xbase::setFileFaults): a process killed at the n-th operation that
// changes the disk, and a disk that runs full.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "xbase/os_file.h"

namespace postkeep::testing {

// Installs a seam for the scope.
class FaultScope {
 public:
  explicit FaultScope(xbase::FileFaults& faults) { xbase::setFileFaults(&faults); }
  ~FaultScope() { xbase::setFileFaults(nullptr); }
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
};

// Counts the operations that change the disk; from the `kill_at`-th on
// (1-based) every one fails without touching the disk, which leaves the
// files exactly as a process killed before that operation would. 0 never
// kills (to count the operations of a run).
class KillAt final : public xbase::FileFaults {
 public:
  explicit KillAt(uint64_t kill_at) : kill_at_(kill_at) {}
  int before(const xbase::FileOpInfo& op) override {
    if (op.op == xbase::FileOp::Open) return 0;  // changes nothing
    ++seen_;
    return kill_at_ != 0 && seen_ >= kill_at_ ? EIO : 0;
  }
  uint64_t seen() const { return seen_; }
  bool killed() const { return kill_at_ != 0 && seen_ >= kill_at_; }

 private:
  uint64_t kill_at_;
  uint64_t seen_ = 0;
};

// A disk with `room` bytes left: a write or a length change that would
// make a file longer than it was takes from the room, and fails with
// ENOSPC once the room is gone (writing inside a file needs none). Files
// being created count as empty. Space can be given back (`free`).
class FullDisk final : public xbase::FileFaults {
 public:
  explicit FullDisk(uint64_t room) : room_(room) {}
  int before(const xbase::FileOpInfo& op) override {
    uint64_t end = 0;
    if (op.op == xbase::FileOp::Write) end = op.offset + op.bytes;
    if (op.op == xbase::FileOp::Truncate) end = op.offset;
    if (end <= op.size) return 0;
    const uint64_t growth = end - op.size;
    if (growth > room_) {
      ++refused_;
      return ENOSPC;
    }
    room_ -= growth;
    return 0;
  }
  void free(uint64_t bytes) { room_ += bytes; }
  uint64_t refused() const { return refused_; }

 private:
  uint64_t room_;
  uint64_t refused_ = 0;
};

// Files the process may not write, as for a user without the right: opening
// them for writing, or creating, renaming or removing them, fails with
// EACCES when the file name begins with one of `names`.
class NoWriteRight final : public xbase::FileFaults {
 public:
  explicit NoWriteRight(std::vector<std::string> names) : names_(std::move(names)) {}
  int before(const xbase::FileOpInfo& op) override {
    if (op.op != xbase::FileOp::Open && op.op != xbase::FileOp::Create && op.op != xbase::FileOp::Rename &&
        op.op != xbase::FileOp::Remove)
      return 0;
    const std::string name = op.path.filename().string();
    for (const std::string& n : names_)
      if (name.rfind(n, 0) == 0) return EACCES;
    return 0;
  }

 private:
  std::vector<std::string> names_;
};

}  // namespace postkeep::testing

#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/atomic_file.h"

namespace oblanto {

// Moves finished files into place one after another on a thread of its own, each through
// moveFileIntoPlace() (the file synced, renamed over its target, the folder synced), so that a
// writer can go on with its next file while the disk takes the last one. A move is reported
// only once it is durable; results come back in the order the moves were asked for.
class FileMoveQueue {
 public:
  struct Result {
    std::size_t tag = 0;  // the caller's number of the move
    std::optional<FileWriteFailure> failure;
  };

  FileMoveQueue();
  // Finishes the moves asked for.
  ~FileMoveQueue();
  FileMoveQueue(const FileMoveQueue&) = delete;
  FileMoveQueue& operator=(const FileMoveQueue&) = delete;

  void push(std::filesystem::path temporary, std::filesystem::path target, std::size_t tag);
  // The moves finished since the last call, without waiting.
  std::vector<Result> takeDone();
  // Waits until every move asked for has finished; the results not taken yet.
  std::vector<Result> finish();

 private:
  struct Move {
    std::filesystem::path temporary;
    std::filesystem::path target;
    std::size_t tag = 0;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Move> queue_;
  std::vector<Result> done_;
  bool moving_ = false;
  bool stopping_ = false;
  std::thread worker_;  // last: started once the rest is there
};

}  // namespace oblanto

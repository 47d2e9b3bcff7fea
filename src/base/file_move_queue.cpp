/*
 * Passes file moves from callers to one worker thread: push() queues a move, run() carries it out
 * and stores its result, and takeDone() or finish() empties the results. mutex_ guards the queue,
 * the results and both flags; changed_ wakes the worker as well as finish().
 */
#include "base/file_move_queue.h"

#include <utility>

namespace oblanto {

FileMoveQueue::FileMoveQueue() : worker_([this] { run(); }) {}

FileMoveQueue::~FileMoveQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void FileMoveQueue::push(std::filesystem::path temporary, std::filesystem::path target, std::size_t tag) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(temporary), std::move(target), tag});
  }
  changed_.notify_all();
}

std::vector<FileMoveQueue::Result> FileMoveQueue::takeDone() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

std::vector<FileMoveQueue::Result> FileMoveQueue::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !moving_; });
  return std::exchange(done_, {});
}

void FileMoveQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // What was asked for is moved also when the queue is being stopped.
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    Move move = std::move(queue_.front());
    queue_.pop_front();
    // The move is now in neither queue_ nor done_; without this flag finish() could return before
    // its result exists.
    moving_ = true;
    // Unlocked during the disk work, so push() and takeDone() need not wait for it.
    lock.unlock();
    Result result{move.tag, moveFileIntoPlace(move.temporary, move.target)};
    lock.lock();
    moving_ = false;
    done_.push_back(std::move(result));
    changed_.notify_all();
  }
}

}  // namespace oblanto

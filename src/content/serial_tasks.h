#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "base/serial_executor.h"

namespace oblanto {

// Runs jobs strictly one after another, in the order they were added, on a worker of its own;
// each caller gets a future of its own job's result. A job that fails handles its failure
// itself: an escaping exception is logged and ends only that job. A job must never wait for a
// job it adds to its own chain (it would wait for itself); isCurrent() tells a job it is on it.
class SerialTasks {
 public:
  explicit SerialTasks(std::string name = "serial-tasks");
  ~SerialTasks();  // runs what is queued, then stops

  // The one chain on which every content-group download runs, made on first use.
  static SerialTasks& contentDownloads();

  template <class Job>
  auto add(Job job) -> std::future<std::invoke_result_t<Job>> {
    using Result = std::invoke_result_t<Job>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future;
  }

  bool isCurrent() const { return executor_->isCurrent(); }

 private:
  void post(std::function<void()> job);
  std::string name_;
  std::unique_ptr<SerialExecutor> executor_;
};

}  // namespace oblanto

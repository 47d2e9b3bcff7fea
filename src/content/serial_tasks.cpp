/*
 * Hands jobs to one SerialExecutor, each in a wrapper that logs an exception instead of letting it
 * reach the executor.
 */
#include "content/serial_tasks.h"

#include <exception>

#include "base/logging/log.h"

namespace oblanto {

SerialTasks::SerialTasks(std::string name) : name_(std::move(name)), executor_(std::make_unique<SerialExecutor>(name_)) {}

SerialTasks::~SerialTasks() = default;

SerialTasks& SerialTasks::contentDownloads() {
  static SerialTasks chain("content-downloads");
  return chain;
}

void SerialTasks::post(std::function<void()> job) {
  executor_->post([job = std::move(job), name = name_] {
    // packaged_task keeps the exception of a job from add() in its future; only what escapes that
    // lands here.
    try {
      job();
    } catch (const std::exception& e) {
      LOG_ERROR("job of {} failed: {}", name, e.what());
    } catch (...) {
      LOG_ERROR("job of {} failed", name);
    }
  });
}

}  // namespace oblanto

#pragma once

#include <functional>
#include <optional>
#include <string>

namespace oblanto {

class HBTaskHandler;
class Task;

// The machine-control operations that server tasks hand over to: time, name, network, displays,
// VPN, power and self-update. Each reports its own states through the handler.
class MachineControl {
 public:
  virtual ~MachineControl() = default;
  virtual std::string currentTimeZone() = 0;
  // `op` is the wire name of the task ("changetimezone", "reboot", ...); the record is passed
  // whole. `secondRun` is set for the acting run of a special task.
  virtual void handle(const std::string& op, const Task& task, HBTaskHandler& handler, bool secondRun) = 0;
};

}  // namespace oblanto

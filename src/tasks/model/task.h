#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

class TaskJsonReader;
class TaskVisitor;

// Task states as the server counts them.
inline constexpr std::int64_t kTaskOpen = 0;
inline constexpr std::int64_t kTaskDone = 1;
inline constexpr std::int64_t kTaskFailed = 2;

// One server task: its identity and state, written back into every later heartbeat's task list.
// Records are values; the handler, the heartbeat and the decoder each work on their own copy.
class Task {
 public:
  virtual ~Task() = default;

  std::string uuid;
  std::int64_t taskdone = kTaskOpen;
  double date = 0;  // milliseconds since 1970, restamped by every status report
  std::optional<std::string> message;

  // The record's type name, e.g. "RebootTask".
  virtual std::string_view recordName() const = 0;
  // Tasks that put the machine to sleep, shut it down, restart it or replace the player: they
  // announce themselves first and act only after the server has seen the announcement.
  virtual bool isSpecial() const { return false; }
  virtual std::unique_ptr<Task> clone() const = 0;
  virtual void accept(TaskVisitor& visitor) const = 0;

  // The object for the heartbeat's task list.
  nlohmann::json toJson() const;

  // Reads uuid, taskdone, date and message (the first three required).
  void decodeCommon(const TaskJsonReader& object);

 protected:
  Task() = default;
  Task(const Task&) = default;
  Task& operator=(const Task&) = default;

  // Writes the record's own members after the common ones.
  virtual void encodeFields(nlohmann::json& out) const;
};

// Supplies clone() and accept() for a record type.
template <class Self>
class TaskRecord : public Task {
 public:
  std::unique_ptr<Task> clone() const override { return std::make_unique<Self>(static_cast<const Self&>(*this)); }
  void accept(TaskVisitor& visitor) const override;
};

}  // namespace oblanto

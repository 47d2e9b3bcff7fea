#include "app/heartbeat_tasks.h"

#include <gtest/gtest.h>

namespace oblanto {
namespace {

using nlohmann::json;

TEST(HeartbeatTasks, StatesGoOutUntilTheHeartbeatIsConfirmed) {
  ManualClock clock;
  HBTaskHandler handler(nullptr, clock);
  HeartbeatTasks tasks(handler);
  tasks.handleTasks({json{{"uuid", "u"}, {"taskdone", 0}, {"date", 1}, {"tasktype", "teleport"}}}, true);
  EXPECT_TRUE(tasks.changedTasksForHeartbeat().contains("u"));
  EXPECT_TRUE(tasks.changedTasksForHeartbeat().contains("u"));  // the first one was never confirmed
  tasks.confirmTasksSent();
  EXPECT_EQ(tasks.changedTasksForHeartbeat(), json::object());
  // A list with a non-object element is refused whole.
  tasks.handleTasks({json{{"uuid", "v"}, {"taskdone", 0}, {"date", 1}, {"tasktype", "stop"}}, json(3)}, true);
  EXPECT_EQ(handler.storedTask("v"), nullptr);
}

}  // namespace
}  // namespace oblanto

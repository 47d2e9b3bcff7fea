// libFuzzer target: any bytes as the management server's answer to a heartbeat, then its payload
// and its task list as the task decoder reads them. An answer may fail to decode, but must never
// crash, hang or throw; the state a decoded task reports keeps everything it was decoded from:
// given its type again, it reads back as the same record with the same state.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "heartbeat/model/heartbeat_response.h"
#include "heartbeat/model/heartbeat_timing.h"
#include "tasks/model/task_list_decoder.h"

using namespace oblanto;

namespace {

void checkTasks(const std::vector<nlohmann::json>& tasks) {
  const auto list = decodeTaskList(nlohmann::json(tasks));
  if (!list) return;
  for (const nlohmann::json& element : tasks) {
    const auto task = decodeTask(element);
    if (!task) continue;
    const nlohmann::json sent = task->toJson();
    (void)sent.dump();  // the heartbeat writes it as text
    if (task->recordName() == "ErrorTask" || task->recordName() == "UnknownTask") continue;
    nlohmann::json typed = sent;
    typed["tasktype"] = element["tasktype"];
    const auto again = decodeTask(typed);
    if (!again || again->recordName() != task->recordName() || again->toJson() != sent) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto answer = decodeHeartbeatResponse(body);
  if (answer) {
    (void)answer.value->describeShape();
    if (answer.value->payload) {
      checkTasks(answer.value->payload->tasks);
      if (const auto frequency = answer.value->payload->heartbeatFrequency) {
        if (const auto accepted = acceptedHeartbeatFrequency(*frequency)) {
          if (!(*accepted >= 1.0)) __builtin_trap();  // never faster than a beat a second
          (void)remainingSleep(0, 1000, *accepted);
          (void)countDownScreenshotWait(kScreenshotFrequency, *accepted);
        }
      }
    }
  }
  // The same bytes as the payload text alone, as a push notification hands it over.
  const auto payload = decodeHeartbeatPayload(body);
  if (payload) checkTasks(payload.value->tasks);
  return 0;
}

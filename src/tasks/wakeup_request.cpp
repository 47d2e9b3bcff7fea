/*
 * Builds a signed wake-up message, posts it and turns the asynchronous answer into a plain return
 * or an exception. Only status 200 returns normally. Everything happens in one call, with a
 * promise joining the requester's callback to the waiting caller.
 */
#include "tasks/wakeup_request.h"

#include <future>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tasks/management_requester.h"
#include "tasks/model/settings_answer_records.h"

namespace oblanto {

void WakeupRequest::requestWakeup(ManagementRequester& requester, const std::string& serverHost, TimePoint wakeAt,
                                  bool rebootOnWakeup, std::chrono::seconds timeout) {
  WakeUpTaskPayload payload;
  payload.timestamp =
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt.time_since_epoch()).count());
  payload.execute = rebootOnWakeup;
  // The signature covers this exact string, so the body carries the same text and not a second
  // encoding.
  const std::string text = payload.encode().dump();
  const auto signature = requester.signatureFor(text);
  if (!signature) throw std::runtime_error("unable to create payload");
  const nlohmann::json body = {{"login", requester.serialNumber()}, {"payload", text}, {"signature", *signature}};
  // Shared with the callback, because an answer may still arrive after this call has thrown and
  // left.
  auto answer = std::make_shared<std::promise<RequestOutcome>>();
  auto future = answer->get_future();
  requester.postJson(serverHost + "/1.0/requesttask/wakeup", body, timeout,
                     [answer](RequestOutcome outcome) { answer->set_value(std::move(outcome)); });
  // Ten seconds beyond the request's own time-out let its error arrive first: 15 s waits up to 25
  // s.
  if (future.wait_for(timeout + std::chrono::seconds(10)) != std::future_status::ready)
    throw std::runtime_error("the server did not answer");
  const RequestOutcome outcome = future.get();
  if (outcome.error) throw std::runtime_error(*outcome.error);
  if (outcome.status == 200) return;
  if (outcome.status == 404) throw std::runtime_error("endpoint not found");
  const auto json = nlohmann::json::parse(outcome.body, nullptr, false);
  if (json.is_object() && json.contains("error") && json["error"].is_string())
    throw std::runtime_error(json["error"].get<std::string>());
  throw std::runtime_error("");
}

}  // namespace oblanto

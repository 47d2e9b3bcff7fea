/*
 * Sends the task operations' requests by posting closures to one of two serial lanes and handing
 * the transport's result to `done`. `postJson` picks the lane by the allowed time, while
 * `postMultipart` uses the transfers lane whatever the size. `done` runs on the lane, so a slow
 * callback holds up the requests queued behind it.
 */
#include "app/queued_management_requester.h"

#include "base/encoding.h"
#include "base/logging/log.h"
#include "core/identity/serial_number.h"
#include "heartbeat/hb_signing_helper.h"
#include "heartbeat/management_request.h"

namespace oblanto {
namespace {

RequestOutcome outcomeOf(RequestResult r) { return RequestOutcome{std::move(r.error), r.statusCode, std::move(r.body)}; }

}  // namespace

std::string QueuedManagementRequester::serialNumber() { return getSerialNumber(); }

// Returns the signature as Base64 text, or nothing when the key gives no signature, so callers
// must check before use.
std::optional<std::string> QueuedManagementRequester::signatureFor(const std::string& payload) {
  auto signature = signing_.signData(payload);
  if (!signature) return std::nullopt;
  return encodeBase64(*signature);
}

// Queued closures hold `this` and use the transport, so both lanes stop before the members go.
QueuedManagementRequester::~QueuedManagementRequester() {
  requests_.stop();
  transfers_.stop();
}

void QueuedManagementRequester::postJson(const std::string& url, const nlohmann::json& body, std::chrono::seconds timeout,
                                       std::function<void(RequestOutcome)> done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Exactly 30 s still counts as short; 31 s goes to the transfers.
  SerialExecutor& lane = timeout > kShortRequestLimit ? transfers_ : requests_;
  lane.post([this, url, body, deadline, timeout, done = std::move(done)] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so 0.9 ms left counts as 0. With a 10 s limit and 4 s of waiting,
    // the transport gets about 6000 ms.
    if (left <= std::chrono::milliseconds(0)) {
      LOG_WARNING("a request to the server waited {} s for its turn and is not sent", timeout.count());
      done(RequestOutcome{std::string("The request timed out before it was sent."), std::nullopt, {}});
      return;
    }
    done(outcomeOf(transport_.postJson(url, body, left)));
  });
}

void QueuedManagementRequester::postMultipart(const std::string& url, const nlohmann::json& fields, FilePart file,
                                            std::function<void(RequestOutcome)> done) {
  transfers_.post([this, url, fields, file = std::move(file), done = std::move(done)] {
    SignedBody texts;
    // Strings go in unquoted and other values as JSON text, so 5 becomes "5"; fields that are not
    // an object add no texts.
    if (fields.is_object())
      for (const auto& [key, value] : fields.items())
        texts[key] = value.is_string() ? value.get<std::string>() : value.dump();
    // An archive of many days on a slow link takes as long as it takes: only silence ends it.
    done(outcomeOf(transport_.postForm(url, texts, file.name, file.fileName, file.contentType, file.bytes,
                                       kMultipartRequestTimeout, TimeLimit::silence)));
  });
}

}  // namespace oblanto

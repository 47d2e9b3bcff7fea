#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace oblanto {

// What an exchange with the management server (or a URL it named) gave.
struct RequestOutcome {
  std::optional<std::string> error;  // no connection, time-out, invalid URL
  std::optional<int> status;         // when a response arrived
  std::string body;
};

// The signed requests of the task operations: signing with the player's key and a JSON POST.
class ManagementRequester {
 public:
  virtual ~ManagementRequester() = default;
  virtual std::string serialNumber() = 0;
  // Base64 of the player's signature over the bytes, or nothing without a key.
  virtual std::optional<std::string> signatureFor(const std::string& payload) = 0;
  // POSTs `body` as JSON to `url`; `done` is called once, on any thread, within `timeout` of
  // the call (a request that could not be sent by then is not sent at all).
  virtual void postJson(const std::string& url, const nlohmann::json& body, std::chrono::seconds timeout,
                        std::function<void(RequestOutcome)> done) = 0;
  // POSTs a multipart form: one text part per member of `fields`, and one file part. It ends
  // with an error only when nothing moves for 30 s, however long the whole upload takes.
  struct FilePart {
    std::string name, fileName, contentType, bytes;
  };
  virtual void postMultipart(const std::string& url, const nlohmann::json& fields, FilePart file,
                             std::function<void(RequestOutcome)> done) = 0;
};

}  // namespace oblanto

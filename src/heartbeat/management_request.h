#pragma once

// The requests of the player to its management server: a JSON POST of a parameter object, or a
// multipart form with a JPEG part. The HTTP status is not judged here: it is handed back with the
// body, and each caller decides what it means. A body over 16 MiB is refused unread.

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "heartbeat/model/decoded_message.h"
#include "heartbeat/model/signed_request.h"

namespace oblanto {

inline constexpr std::chrono::milliseconds kJsonRequestTimeout{15000};
inline constexpr std::chrono::milliseconds kMultipartRequestTimeout{30000};
inline constexpr std::size_t kMaxAnswerBytes = 16u * 1024 * 1024;

// What a request's time limit counts: the whole exchange, or silence (no byte moving either way),
// for uploads whose length depends on the link.
enum class TimeLimit { wholeExchange, silence };

// What came back: an error (no connection, timeout, cancellation, refused body), or the status
// and the body of an HTTP answer.
struct RequestResult {
  std::optional<std::string> error;
  std::optional<int> statusCode;
  std::string body;
};

// A server under the special-use domain "invalid" (RFC 6761), as the build's placeholder is: the
// name never resolves, so requests to it are answered "Host not found" without a lookup.
bool isPlaceholderServer(const std::string& url);

class ManagementTransport {
 public:
  virtual ~ManagementTransport() = default;
  // Blocks the calling thread until the answer, the timeout or cancelAll().
  virtual RequestResult postJson(const std::string& url, const nlohmann::json& parameters,
                                 std::chrono::milliseconds timeout) = 0;
  // The fields as text parts, then the JPEG as part "screenshot" named `fileName`.
  virtual RequestResult postMultipart(const std::string& url, const SignedBody& fields, const std::string& jpeg,
                                      const std::string& fileName, std::chrono::milliseconds timeout) = 0;
  // Ends every request under way with a cancellation error; callable from any thread.
  virtual void cancelAll() = 0;
};

// The three-part result of a request whose answer is decoded into a record.
template <class T>
struct DecodedAnswer {
  std::optional<std::string> error;
  std::optional<int> statusCode;
  std::optional<T> answer;
};

// An empty body, or one that does not decode, is an error whatever the status.
template <class T, class Decode>
DecodedAnswer<T> decodeAnswer(RequestResult result, Decode decode) {
  if (result.error) return {std::move(result.error), std::nullopt, std::nullopt};
  if (result.body.empty()) return {std::string("the answer has no body"), std::nullopt, std::nullopt};
  DecodedMessage<T> decoded = decode(result.body);
  if (!decoded) return {"the answer does not decode: " + decoded.error, std::nullopt, std::nullopt};
  return {std::nullopt, result.statusCode, std::move(decoded.value)};
}

// Qt Network. Each request runs its own event loop on the calling thread, so any thread may call.
class QtManagementTransport final : public ManagementTransport {
 public:
  QtManagementTransport();
  ~QtManagementTransport() override;
  RequestResult postJson(const std::string& url, const nlohmann::json& parameters,
                         std::chrono::milliseconds timeout) override;
  RequestResult postMultipart(const std::string& url, const SignedBody& fields, const std::string& jpeg,
                              const std::string& fileName, std::chrono::milliseconds timeout) override;
  void cancelAll() override;
  // A form of text parts and one file part (the play-log upload and the like).
  RequestResult postForm(const std::string& url, const SignedBody& fields, const std::string& partName,
                         const std::string& fileName, const std::string& contentType, const std::string& bytes,
                         std::chrono::milliseconds timeout, TimeLimit limit = TimeLimit::wholeExchange);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace oblanto

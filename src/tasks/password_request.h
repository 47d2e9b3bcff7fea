#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace oblanto {

class ManagementRequester;
class Task;

// Why no password came; what() prints the case as the task states show it.
class PasswordRequestError : public std::runtime_error {
 public:
  enum class Kind { requestError, missingRequestParams, unprivilegedTask, invalidResponse };
  PasswordRequestError(Kind kind, const std::string& printed) : std::runtime_error(printed), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The administrator password the server hands out for one task, fetched anew for every task and
// kept only by the caller while that task runs. Blocks the calling thread for the request (the
// requester's answer must not need that thread); throws PasswordRequestError.
class PasswordRequest {
 public:
  static constexpr std::chrono::seconds kTimeout{15};

  // `serverHost` is the management server's base URL. Never over plain http except to the
  // machine itself: the password would cross the network in the clear.
  static std::string getPassword(ManagementRequester& requester, const std::string& serverHost, const Task& task,
                                 std::chrono::seconds timeout = kTimeout);

  // True for https, and for http to a loopback address or localhost.
  static bool mayCarryPassword(const std::string& url);
};

}  // namespace oblanto

#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace oblanto {

// The outcome of one POST: a transport error, or an HTTP status with its body.
struct FormAnswer {
  std::string error;  // empty when an answer came
  bool gotResponse = false;
  int status = 0;
  std::string body;
};

// Sends form requests to the management server over Qt Network, on a thread of its own, and
// waits for the answer at most `timeout` (then the request is aborted). Blocking calls must not
// be made on that thread.
class FormPoster {
 public:
  FormPoster();
  ~FormPoster();
  FormPoster(const FormPoster&) = delete;
  FormPoster& operator=(const FormPoster&) = delete;

  FormAnswer post(const std::string& url, const std::string& contentType, const std::string& body,
                  std::chrono::milliseconds timeout);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace oblanto

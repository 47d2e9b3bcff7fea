/*
 * Stands in for the requester in tests: postJson records the request and then calls back on the
 * caller's thread with the prepared answer, or keeps the callback when silent is set. Multipart
 * posts are refused with an error and are not recorded.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tasks/management_requester.h"

namespace oblanto::testing {

// The management server's password route, answered as the test says; counts the requests.
struct PasswordServer : ManagementRequester {
  std::mutex mutex;
  RequestOutcome answer{std::nullopt, 200, "Right horse 42"};
  bool silent = false;
  int requests = 0;
  std::vector<std::string> urls;
  std::vector<nlohmann::json> bodies;
  std::vector<std::function<void(RequestOutcome)>> unanswered;

  std::string serialNumber() override { return "SERIAL1"; }
  std::optional<std::string> signatureFor(const std::string& payload) override { return "sig:" + payload; }
  void postJson(const std::string& url, const nlohmann::json& body, std::chrono::seconds,
                std::function<void(RequestOutcome)> done) override {
    RequestOutcome outcome;
    {
      std::lock_guard lock(mutex);
      ++requests;
      urls.push_back(url);
      bodies.push_back(body);
      if (silent) {
        // Kept rather than dropped, so the caller sees neither an answer nor the destruction of
        // its callback.
        unanswered.push_back(std::move(done));
        return;
      }
      outcome = answer;
    }
    // Called after the lock is released, since a callback that used count() would otherwise lock
    // the same non-recursive mutex twice.
    done(outcome);
  }
  void postMultipart(const std::string&, const nlohmann::json&, FilePart,
                     std::function<void(RequestOutcome)> done) override {
    done({"not here", std::nullopt, ""});
  }
  int count() {
    std::lock_guard lock(mutex);
    return requests;
  }
};

}  // namespace oblanto::testing

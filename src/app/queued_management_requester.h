#pragma once

// The task operations' signed requests, over the heartbeat's key and request sender. Requests run
// on workers of their own, so that a task operation never waits on the heartbeat loop, in two
// lanes: uploads and the other long transfers in one, the short requests (passwords, wake-up
// announcements, settings) in the other, so that an upload that takes its time never holds a
// password that a task waits for.

#include <chrono>

#include "base/serial_executor.h"
#include "tasks/management_requester.h"

namespace oblanto {

class HBSigningHelper;
class QtManagementTransport;

class QueuedManagementRequester final : public ManagementRequester {
 public:
  // Requests allowed longer than this travel in the lane of the uploads.
  static constexpr std::chrono::seconds kShortRequestLimit{30};

  QueuedManagementRequester(QtManagementTransport& transport, HBSigningHelper& signing)
      : transport_(transport), signing_(signing) {}
  ~QueuedManagementRequester() override;

  std::string serialNumber() override;
  std::optional<std::string> signatureFor(const std::string& payload) override;
  // The time limit counts from this call: a request that waited in its lane gets what is left,
  // and one whose time ran out while it waited is not sent at all (its caller has given up).
  void postJson(const std::string& url, const nlohmann::json& body, std::chrono::seconds timeout,
                std::function<void(RequestOutcome)> done) override;
  void postMultipart(const std::string& url, const nlohmann::json& fields, FilePart file,
                     std::function<void(RequestOutcome)> done) override;

 private:
  QtManagementTransport& transport_;
  HBSigningHelper& signing_;
  SerialExecutor requests_{"management-requests"};
  SerialExecutor transfers_{"management-uploads"};
};

}  // namespace oblanto

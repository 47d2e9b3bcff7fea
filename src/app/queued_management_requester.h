#pragma once

// The task operations' signed requests, over the heartbeat's key and request sender. Requests run
// in order on a worker of their own, so that a task operation never waits on the heartbeat loop.

#include "base/serial_executor.h"
#include "tasks/management_requester.h"

namespace oblanto {

class HBSigningHelper;
class QtManagementTransport;

class QueuedManagementRequester final : public ManagementRequester {
 public:
  QueuedManagementRequester(QtManagementTransport& transport, HBSigningHelper& signing)
      : transport_(transport), signing_(signing) {}
  ~QueuedManagementRequester() override { worker_.stop(); }

  std::string serialNumber() override;
  std::optional<std::string> signatureFor(const std::string& payload) override;
  void postJson(const std::string& url, const nlohmann::json& body, std::chrono::seconds timeout,
                std::function<void(RequestOutcome)> done) override;
  void postMultipart(const std::string& url, const nlohmann::json& fields, FilePart file,
                     std::function<void(RequestOutcome)> done) override;

 private:
  QtManagementTransport& transport_;
  HBSigningHelper& signing_;
  SerialExecutor worker_{"management-requests"};
};

}  // namespace oblanto

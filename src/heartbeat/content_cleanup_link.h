/*
 * An adapter that lets heartbeat code reach ContentCleanup through the HeartbeatContentCleanup
 * interface, adding the task handler and reload callback it needs.
 */
#pragma once

// Connects the answer handling to the content clean-up and the display-group file.

#include <functional>

#include "heartbeat/heartbeat_ports.h"
#include "tasks/content_cleanup.h"

namespace oblanto {
class HBTaskHandler;
}

namespace oblanto {

class ContentCleanupLink final : public HeartbeatContentCleanup {
 public:
  ContentCleanupLink(ContentCleanup& cleanup, HBTaskHandler& handler, std::function<void()> reload)
      : cleanup_(cleanup), handler_(handler), reload_(std::move(reload)) {}

  void readDisplayGroup(const HeartbeatPayload& payload) override;
  void cleanContentRootDirectoryAndSubdirectories(const HeartbeatPayload& payload) override;

 private:
  // Both references are borrowed: the clean-up and the handler must outlive this link.
  ContentCleanup& cleanup_;
  HBTaskHandler& handler_;
  std::function<void()> reload_;
};

}  // namespace oblanto

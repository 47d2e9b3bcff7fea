/*
 * Picks the parts of a heartbeat payload that the clean-up needs and passes them on.
 */
#include "heartbeat/content_cleanup_link.h"

#include "core/settings/settings.h"
#include "heartbeat/model/heartbeat_response.h"

namespace oblanto {

void ContentCleanupLink::readDisplayGroup(const HeartbeatPayload& payload) { cleanup_.readDisplayGroup(payload.displaygroups); }

void ContentCleanupLink::cleanContentRootDirectoryAndSubdirectories(const HeartbeatPayload& payload) {
  // The setting is read at each call, so the clean-up gets its current value.
  cleanup_.cleanContentRootDirectoryAndSubdirectories(payload.contentgroups, handler_, settings::RegisteredBefore.get(),
                                                      reload_);
}

}  // namespace oblanto

#pragma once

#include <string>

namespace oblanto {

// The sync diagnostics of the playback controller, written by the sync controllers and shown by
// the info bar. Plain fields, read and written on the main thread.
struct SyncViewControl {
  bool syncing = false;  // a slave follows its master
  double clockDiff = 0;  // ms: this clock minus the master's at the last message
  std::string slideID;   // the sync id last started in step (the main slide's on a master)
  double skipDiff = 0;   // ms: how late the last scheduled action ran
  std::string videoID;
  double videoDiff = 0;  // ms
  double videoSpeed = 1.0;  // the synchronised video's playback rate
};

}  // namespace oblanto

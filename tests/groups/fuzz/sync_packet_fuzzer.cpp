// libFuzzer target: a slave of a sync group fed any sequence of datagrams and direct calls of its
// packet handling, with time passing between them, on a player without a window on a hand-moved
// clock (the followed group of the slave's tests, the stand-in component factory). Must never
// crash or hang; once the slave is stopped, nothing it scheduled runs any more.
#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/settings/settings.h"
#include "followed_group.h"
#include "groups/model/sync_codec.h"
#include "groups/slave_sync_controller.h"
#include "playback/playback_harness.h"

using namespace oblanto;

namespace {

struct Slave {
  Slave() {
    settings::sync_enabled.set(true);
    settings::sync_master.set(false);
    settings::sync_identifier.set("grp");
    harness.makeSyncController = [this](bool master) -> std::unique_ptr<SyncController> {
      if (master) return nullptr;
      return std::make_unique<SlaveSyncController>(*harness.control);
    };
    harness.addGroup("g", [] { return testing::followedGroup(); });
    harness.start();
  }
  SlaveSyncController& slave() { return *dynamic_cast<SlaveSyncController*>(harness.control->syncController()); }

  testing::PlaybackHarness harness;
};

// A message of the followed group most of the time, so that the actions reach playback.
void steer(SyncMessage& m, FuzzedDataProvider& in) {
  if (in.ConsumeBool()) m.set_identifier("grp");
  if (in.ConsumeBool()) {
    static const char* const kIds[] = {"s1", "s2", "s3", "sbg", "", "none"};
    m.set_syncid(kIds[in.ConsumeIntegralInRange<int>(0, 5)]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "sync_packet_fuzzer";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  static Slave* player = new Slave;
  SlaveSyncController& slave = player->slave();
  FuzzedDataProvider in(data, size);
  for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
    const int how = in.ConsumeIntegralInRange<int>(0, 2);
    const std::string bytes = in.ConsumeRandomLengthString(512);
    if (how == 0) {
      slave.receiveSyncData(bytes);
    } else if (std::optional<SyncMessage> m = decodeSyncMessage(bytes)) {
      steer(*m, in);
      if (how == 1) {
        slave.receiveSyncData(encodeSyncMessage(*m));
      } else {
        // As world sync calls it: a reference time near now and a delay within the bound of an
        // hour that both paths keep.
        std::optional<double> reference;
        if (in.ConsumeBool()) reference = in.ConsumeFloatingPointInRange<double>(-1e10, 1e10);
        const bool forceReplace = in.ConsumeBool();
        (void)slave.handleSyncPacket(*m, reference, forceReplace, in.ConsumeFloatingPointInRange<double>(-3600, 3600));
      }
    }
    player->harness.advance(std::chrono::milliseconds(in.ConsumeIntegralInRange<int>(0, 15000)));
  }
  // Stopped, the slave leaves nothing behind that could still change playback.
  slave.stop();
  if (slave.pendingActions() != 0 || slave.watchdogArmed()) __builtin_trap();
  player->harness.advance(std::chrono::seconds(30));
  slave.restart();
  player->harness.advance(std::chrono::seconds(1));
  return 0;
}

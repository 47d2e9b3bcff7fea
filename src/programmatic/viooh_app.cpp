/*
 * Builds one exchange client out of a creative cache, a bidder and a proof-of-play sender that
 * work on the same settings, environment and network access, and keeps it where any controller can
 * find it. The constructor settles the storage directory, makes the parts, relays their signals
 * and only then starts work. Lookup goes through a slot object that hangs on the main controller.
 */
#include "programmatic/viooh_app.h"

#include "base/atomic_file.h"
#include "base/logging/cloud_log.h"
#include "core/ruled_network_access_manager.h"
#include "playback/play_control.h"
#include "programmatic/viooh_local_file.h"

namespace oblanto {
namespace {

// Holds the controller's client as its child object.
class VioohAppSlot final : public QObject {
 public:
  explicit VioohAppSlot(QObject* parent) : QObject(parent) {}
  std::shared_ptr<VioohApp> app;
};

// Nested controllers resolve to their main controller first, so they share one slot. The first
// call makes the slot, even a mere lookup, and the main controller owns it as a child.
VioohAppSlot& slotOf(PlayControl& control) {
  PlayControl& main = control.mainControl() != nullptr ? *control.mainControl() : control;
  for (QObject* child : main.children())
    if (auto* slot = dynamic_cast<VioohAppSlot*>(child)) return *slot;
  return *new VioohAppSlot(&main);
}

}  // namespace

std::shared_ptr<VioohApp> VioohApp::of(PlayControl& control) { return slotOf(control).app; }

void VioohApp::set(PlayControl& control, std::shared_ptr<VioohApp> app) { slotOf(control).app = std::move(app); }

VioohApp::VioohApp(VioohSettings settings, Environment env, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      env_(std::move(env)),
      network_(new RuledNetworkAccessManager(this)) {
  if (!env_.directory) env_.directory = vioohDirectory();
  if (env_.directory) {
    std::error_code ec;
    std::filesystem::create_directories(*env_.directory, ec);
    // Errors land in ec instead of being thrown; when the path cannot be resolved, it stays as it
    // was given.
    if (auto canonical = std::filesystem::weakly_canonical(*env_.directory, ec); !ec) env_.directory = canonical;
    removeAbandonedTemporaryFilesIn(*env_.directory);
  }
  // The directory must be final by now, and the cache must exist before the bidder that is handed
  // it.
  cache_ = std::make_unique<VioohCreativeCache>(env_, *network_);
  bidder_ = std::make_unique<VioohBidder>(settings_, env_, *network_, *cache_);
  proofs_ = std::make_unique<VioohProofOfPlaySender>(settings_, env_, *network_);
  connect(cache_.get(), &VioohCreativeCache::creativeStored, this, &VioohApp::creativeStored);
  connect(cache_.get(), &VioohCreativeCache::refreshFinished, this, &VioohApp::refreshFinished);
  connect(proofs_.get(), &VioohProofOfPlaySender::proofOfPlayDone, this, &VioohApp::proofOfPlayDone);
  // The manifest needs no key: the creatives are stored whatever the bids can do.
  if (const std::string missing = settings_.missingForBids(); !missing.empty())
    DDLogCloud("VIOOH: no bids are sent: the settings lack " + missing, LogLevel::notice);
  if (const std::string missing = settings_.missingForProofsOfPlay(); !missing.empty())
    DDLogCloud("VIOOH: no proofs of play are sent: the settings lack " + missing, LogLevel::notice);
  // Work starts last, after the signals are connected, so nothing these two calls report is
  // missed.
  proofs_->sendKept();
  cache_->refresh(settings_.baseURL);
}

VioohApp::~VioohApp() = default;

// Only the cache gets the callback, so its running job decides when done runs.
void VioohApp::cancel(std::function<void()> done) {
  proofs_->cancel();
  cache_->cancel(std::move(done));
}

}  // namespace oblanto

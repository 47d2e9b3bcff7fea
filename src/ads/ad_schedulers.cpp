/*
 * Turns the order files below a content root into running ad schedulers and gives access to their
 * plans. A load has two halves that share one vector of decoded files: the reading works on copies
 * of the root and the zone only, so it can leave the main thread, and the completion builds and
 * starts the schedulers from the members. A load counter and a weak liveness token decide whether
 * a completion may still touch the object.
 */
#include "ads/ad_schedulers.h"

#include "ads/model/order_positions.h"
#include "base/logging/cloud_log.h"
#include "content/model/media_type.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

struct OrderFile {
  std::string group;
  std::shared_ptr<const OrderPositions> orders;
  AdAlgorithm algorithm;
};

// The order files of the content root's groups, in name order; a group without one is passed
// over without a word, a file that fails is logged.
std::vector<OrderFile> readOrderFiles(const std::optional<fs::path>& root, const TimeZone& zone) {
  std::vector<OrderFile> files;
  if (!root) return files;
  const auto groups = MediaType::entryNames(*root);
  if (!groups) return files;
  for (const std::string& group : *groups) {
    const fs::path file = *root / group / "adscheduler" / "orders.xml";
    std::error_code ec;
    // The overload with an error code makes a missing or unreachable file count as no file instead
    // of throwing.
    if (!fs::is_regular_file(file, ec)) continue;
    auto decoded = readOrderFile(file, OrderFileContext{root, zone});
    if (!decoded) {
      DDLogCloud("reading order.xml for contentgroup: " + group + " failed with error: " + decoded.description(),
                 LogLevel::notice);
      continue;
    }
    auto orders = std::make_shared<const OrderPositions>(std::move(decoded).value());
    const auto algorithm = adAlgorithmFromString(orders->algorithm);
    if (!algorithm) {
      DDLogCloud("unknown adscheduler algorithm: " + orders->algorithm, LogLevel::notice);
      continue;
    }
    files.push_back(OrderFile{group, std::move(orders), *algorithm});
  }
  return files;
}

}  // namespace

AdSchedulers::AdSchedulers(Environment env) : env_(std::move(env)) {}

AdSchedulers::~AdSchedulers() {
  // A read still under way is not waited for: its completion finds the liveness token expired and
  // does nothing.
  for (auto& [name, scheduler] : schedulers_) scheduler->cancel();
}

void AdSchedulers::load() {
  for (auto& [name, scheduler] : schedulers_) {
    scheduler->cancel();
    scheduler->reset();
  }
  schedulers_.clear();
  // If load 1 is still reading when load 2 begins, its completion compares 1 with 2 and drops its
  // files.
  const std::uint64_t load = ++loads_;
  auto root = env_.contentRoot ? env_.contentRoot() : std::nullopt;
  const TimeZone zone = env_.scheduler.timeZone ? env_.scheduler.timeZone() : TimeZone::current();
  auto files = std::make_shared<std::vector<OrderFile>>();
  auto work = [files, root, zone] { *files = readOrderFiles(root, zone); };
  auto done = [this, files, root, load, alive = std::weak_ptr<bool>(alive_)] {
    // The token is tested first: when the object is gone, the test ends before it reads the member
    // loads_.
    if (!alive.lock() || load != loads_) return;
    const nlohmann::json values = env_.templateValues ? env_.templateValues() : nlohmann::json::object();
    for (auto& file : *files) {
      AdScheduler::Environment env = env_.scheduler;
      // Pinned to the root the files were read from, even if the environment names another one
      // later.
      env.contentRoot = [root] { return root; };
      env.templateValues = values;
      auto scheduler = std::make_unique<AdScheduler>(file.group, file.orders, file.algorithm, std::move(env));
      AdScheduler& made = *scheduler;
      // Listed before start(), so find() already knows the scheduler while it starts. The
      // reference stays good when the vector grows, since the scheduler itself lives on the heap.
      schedulers_.emplace_back(file.group, std::move(scheduler));
      made.start();
    }
  };
  if (env_.scheduler.offMainThread) {
    env_.scheduler.offMainThread(std::move(work), std::move(done));
  } else {
    work();
    done();
  }
}

std::vector<std::string> AdSchedulers::planLines(std::int64_t number, bool single) const {
  if (schedulers_.empty()) return {};
  // With three schedulers, 2 picks the last, while 3 and -1 both pick index 0, which exists
  // because the empty list was answered above.
  const std::size_t index =
      number >= 0 && static_cast<std::uint64_t>(number) < schedulers_.size() ? static_cast<std::size_t>(number) : 0;
  const AdScheduler& scheduler = *schedulers_[index].second;
  if (single && scheduler.algorithm() == AdAlgorithm::broadcastLoops && scheduler.singleLoop()) {
    std::vector<std::string> lines;
    for (const auto& element : *scheduler.singleLoop()) lines.push_back(element.shortLogDescription());
    return lines;
  }
  const TimeZone zone = env_.scheduler.timeZone ? env_.scheduler.timeZone() : TimeZone::current();
  return oblanto::planLines(scheduler.data(), zone);
}

AdScheduler* AdSchedulers::find(const std::string& name) const {
  for (const auto& [group, scheduler] : schedulers_)
    if (group == name) return scheduler.get();
  return nullptr;
}

}  // namespace oblanto

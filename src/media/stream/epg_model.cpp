/*
 * Keeps one channel's programme list with the index of the programme shown, and finds the one on
 * air by asking the clock it was given. Models come from a cache keyed by channel id and clock, so
 * a change made by one holder is signalled to the others. A programme is handed out as a map
 * worked out afresh on each call; passing time alone emits no signal.
 */
#include "media/stream/epg_model.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include <QQmlEngine>

#include "base/model/date_helpers.h"

namespace oblanto {

EPGModel::EPGModel(std::optional<EPGDataChannelType> channel, std::vector<EPGDataProgrammeType> program,
                   const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), channel_(std::move(channel)), program_(std::move(program)) {
  // Set here because `element_` is declared before `program_`: in the initialiser list it would be
  // worked out from a list not yet built.
  element_ = static_cast<int>(currentProgrammeIndex(program_, clock_.now()));
}

std::shared_ptr<EPGModel> EPGModel::shared(const std::string& id, const std::shared_ptr<const ChannelGuide>& guide,
                                           const Clock& clock) {
  struct Made {
    std::weak_ptr<const ChannelGuide> guide;
    std::weak_ptr<EPGModel> model;
  };
  // Held weakly: a guide no component shows goes, and with it the clock it would read.
  static std::map<std::pair<std::string, const Clock*>, Made> made;
  std::erase_if(made, [](const auto& entry) { return entry.second.model.expired(); });
  Made& entry = made[{id, &clock}];
  std::shared_ptr<EPGModel> model = entry.model.lock();
  // A reloaded guide is another object under the same id, so the live model does not match: the
  // entry is replaced and earlier holders keep the old model.
  if (model && entry.guide.lock() == guide) return model;
  model = std::make_shared<EPGModel>(guide->channel, guide->program, clock);
  // Without a parent, yet never the views' to collect.
  QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
  entry = Made{guide, model};
  return model;
}

void EPGModel::showProgrammeOnAir() { setElement(static_cast<int>(currentProgrammeIndex(program_, clock_.now()))); }

const EPGDataProgrammeType* EPGModel::program(long long at) const { return oblanto::programAt(program_, at); }

QVariantMap EPGModel::programAt(int index) const {
  const EPGDataProgrammeType* p = program(index);
  if (p == nullptr) return {};
  QVariantMap out;
  out["title"] = QString::fromStdString(p->title);
  out["desc"] = QString::fromStdString(p->desc);
  const bool hasTimes = p->startDate && p->stopDate;
  out["hasTimes"] = hasTimes;
  if (hasTimes) {
    const TimePoint now = clock_.now();
    out["startText"] = QString::fromStdString(hourMinuteFormatter().format(*p->startDate));
    out["stopText"] = QString::fromStdString(hourMinuteFormatter().format(*p->stopDate));
    const bool onAir = isBetween(now, p->startDate, p->stopDate);
    out["onAir"] = onAir;
    // From 20:00 to 21:00, at 20:15, this gives 900 / 3600 = 0.25. A programme of zero length gets
    // 0 instead of a division by zero.
    const double span = std::chrono::duration<double>(*p->stopDate - *p->startDate).count();
    const double done = std::chrono::duration<double>(now - *p->startDate).count();
    out["progress"] = onAir && span != 0 ? std::clamp(done / span, 0.0, 1.0) : 0.0;
  }
  return out;
}

void EPGModel::setElement(int index, std::chrono::milliseconds animation) {
  if (element_ == index) return;
  element_ = index;
  // Stored before the signal, which also announces `elementAnimation`, so listeners read the time
  // that belongs to this index. A negative time becomes 0.
  elementAnimation_ = std::max(animation, std::chrono::milliseconds(0));
  emit elementChanged();
}

void EPGModel::setSwipeLeft(bool v) {
  if (swipeLeft_ == v) return;
  swipeLeft_ = v;
  emit swipeLeftChanged();
}

void EPGModel::setChannel(std::optional<EPGDataChannelType> channel) {
  channel_ = std::move(channel);
  emit channelChanged();
}

QString EPGModel::channelIcon() const {
  if (!channel_ || !channel_->icon) return {};
  return QString::fromStdString(channel_->icon->src);
}

}  // namespace oblanto

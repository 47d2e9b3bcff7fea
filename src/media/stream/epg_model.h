#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/model/clock.h"
#include "playlist/model/channel_guide.h"
#include "playlist/model/epg_data_type.h"

namespace oblanto {

// The programme guide of one channel as a stream component shows it: the channel, its programmes
// in the order of the store, the index of the one shown (the one on air when made) and the
// direction its changes slide in. The stream components of one channel share one guide.
class EPGModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Guides are made by the stream components.")
  Q_PROPERTY(int element READ element WRITE setElement NOTIFY elementChanged)
  // How long the move that came with the latest change of `element` takes, in ms (0: the view
  // changes at once); the guide view defines no animation of its own.
  Q_PROPERTY(int elementAnimation READ elementAnimation NOTIFY elementChanged)
  Q_PROPERTY(bool swipeLeft READ swipeLeft WRITE setSwipeLeft NOTIFY swipeLeftChanged)
  Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY channelChanged)
  // The channel logo's address, empty without one.
  Q_PROPERTY(QString channelIcon READ channelIcon NOTIFY channelChanged)
  Q_PROPERTY(int count READ count NOTIFY programChanged)

 public:
  EPGModel(std::optional<EPGDataChannelType> channel, std::vector<EPGDataProgrammeType> program, const Clock& clock,
           QObject* parent = nullptr);

  // The guide of channel `id` that the stream components of the channel share while any of them
  // holds it: one per guide the store keeps for the channel (a new load of the store gives a new
  // one; components made earlier keep theirs) and per clock. Main thread.
  static std::shared_ptr<EPGModel> shared(const std::string& id, const std::shared_ptr<const ChannelGuide>& guide,
                                          const Clock& clock);

  // None below 0 and at or past the number of programmes.
  const EPGDataProgrammeType* program(long long at) const;
  // What the guide view shows of the programme at `index`: title, desc, hasTimes, startText and
  // stopText ("hh:mm a", this machine's zone), onAir and progress (0...1) now. Empty for none.
  Q_INVOKABLE QVariantMap programAt(int index) const;

  int element() const { return element_; }
  // `animation`: the move that goes with the change; none changes the view at once.
  void setElement(int index, std::chrono::milliseconds animation = std::chrono::milliseconds(0));
  int elementAnimation() const { return static_cast<int>(elementAnimation_.count()); }
  // Shows the programme on air now (the first one, without a move, when none is).
  void showProgrammeOnAir();
  bool swipeLeft() const { return swipeLeft_; }
  void setSwipeLeft(bool v);
  const std::optional<EPGDataChannelType>& channel() const { return channel_; }
  void setChannel(std::optional<EPGDataChannelType> channel);
  const std::vector<EPGDataProgrammeType>& programs() const { return program_; }
  bool hasChannel() const { return channel_.has_value(); }
  QString channelIcon() const;
  int count() const { return static_cast<int>(program_.size()); }

 signals:
  void elementChanged();
  void swipeLeftChanged();
  void channelChanged();
  void programChanged();

 private:
  const Clock& clock_;
  int element_ = 0;
  std::chrono::milliseconds elementAnimation_{0};
  std::optional<EPGDataChannelType> channel_;
  std::vector<EPGDataProgrammeType> program_;
  bool swipeLeft_ = true;
};

}  // namespace oblanto

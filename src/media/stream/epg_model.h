#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "base/model/clock.h"
#include "playlist/model/epg_data_type.h"

namespace oblanto {

// The programme guide of one channel as a stream component shows it: the channel, its programmes
// in the order of the store, the index of the one shown (the one on air when made) and the
// direction its changes slide in.
class EPGModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Guides are made by the stream components.")
  Q_PROPERTY(int element READ element WRITE setElement NOTIFY elementChanged)
  Q_PROPERTY(bool swipeLeft READ swipeLeft WRITE setSwipeLeft NOTIFY swipeLeftChanged)
  Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY channelChanged)
  // The channel logo's address, empty without one.
  Q_PROPERTY(QString channelIcon READ channelIcon NOTIFY channelChanged)
  Q_PROPERTY(int count READ count NOTIFY programChanged)

 public:
  EPGModel(std::optional<EPGDataChannelType> channel, std::vector<EPGDataProgrammeType> program, const Clock& clock,
           QObject* parent = nullptr);

  // None below 0 and at or past the number of programmes.
  const EPGDataProgrammeType* program(long long at) const;
  // What the guide view shows of the programme at `index`: title, desc, hasTimes, startText and
  // stopText ("hh:mm a", this machine's zone), onAir and progress (0...1) now. Empty for none.
  Q_INVOKABLE QVariantMap programAt(int index) const;

  int element() const { return element_; }
  void setElement(int index);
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
  std::optional<EPGDataChannelType> channel_;
  std::vector<EPGDataProgrammeType> program_;
  bool swipeLeft_ = true;
};

}  // namespace oblanto

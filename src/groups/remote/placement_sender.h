#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <string>

#include "groups/drawing/model/remote_handles.h"

namespace oblanto {

class RemoteHub;

// A handed-over item as the remote's views see it: an object with the properties "id", "x", "y",
// "width", "height", "mirrorX" and "mirrorY".
TilePlacement placementOf(const QObject& item);
// Writes only the fields that changed, each one a change of its own.
void setPlacement(QObject& item, const TilePlacement& placement);

// Sends the placement of handed-over items to the peer with at most one position-and-mirror pair
// in flight per item: a change made while one is under way is sent once it ended, with the values
// the item holds then, so a fast drag still leaves the peer at its final placement. Main thread.
class PlacementSender final : public QObject {
  Q_OBJECT

 public:
  explicit PlacementSender(RemoteHub& hub, QObject* parent = nullptr);

  void send(QObject* item);
  bool inFlight(const std::string& id) const { return items_.contains(id); }

 private:
  struct Pending {
    QPointer<QObject> item;
    bool again = false;
  };
  void start(const std::string& id, QObject* item);

  RemoteHub& hub_;
  std::map<std::string, Pending> items_;
};

}  // namespace oblanto

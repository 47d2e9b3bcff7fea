#pragma once

// An actor's side of the hand-over: a peer's request becomes a layer above the playback, or goes
// into a shown container; commands steer a layer, clears end them, and the backdrop and the
// screen's number are set for the controller. Main thread; callers on other threads hop there.

#include <QHostAddress>
#include <QObject>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "groups/model/make_flingo_data.h"
#include "groups/model/peer_message.h"

namespace oblanto {

class ComponentViewModel;
class FlingoHub;
class FlingoViewModel;
class PlayControl;

class FlingoReceiver final : public QObject {
  Q_OBJECT

 public:
  FlingoReceiver(PlayControl& control, FlingoHub& hub, QObject* parent = nullptr);

  // The record a request from `sender` makes (keys as the caller reads them), or why none.
  FlingoDataResult makeRecord(const nlohmann::json& request, const QHostAddress& sender) const;
  // Shows the record: into the shown container the name gives (true), else, named "fullscreen",
  // as the top layer, above the layers shown when `add`, else in their place (false).
  bool playFlingo(FlingoData record, bool add, const std::optional<std::string>& container);

  // A message of the discovery listener; the reply, none for no reply. A hand-over's values move
  // into its reply.
  std::optional<PeerReply> handleMessage(PeerMessage&& message, const QHostAddress& sender);

  // The first layer with the id, a drawing only when no other layer has it.
  ComponentViewModel* findLayer(const std::string& id) const;
  // Empties the named containers (their ids, as the pieces of a comma list).
  void clearContainers(const std::string& names);
  void clearFlingos(bool force);
  // The containers the shown slides offer: id to name.
  nlohmann::json containers() const;

  FlingoViewModel& layers() const;

 private:
  void refused(FlingoRefusal why, const QHostAddress& sender) const;

  PlayControl& control_;
  FlingoHub& hub_;
};

}  // namespace oblanto

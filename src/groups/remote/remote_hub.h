#pragma once

// What the controller's remote views ask of the hand-over hub: the drawing state's calls and the
// peer calls that hand over lines, steer items and fetch the peer's screen.

#include <QByteArray>

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "groups/drawing/model/drawing_line.h"
#include "groups/drawing/model/drawing_vars.h"
#include "groups/drawing/model/remote_handles.h"

namespace oblanto {

class RemoteHub : public DrawingHub {
 public:
  // Hands a line to the selected peer, drawn on an area of width × height points (1 × 1 for a
  // shape whose frame is in fractions already).
  virtual void flingoLine(const Line& line, double width, double height, bool finished) = 0;
  virtual void sendControl(const std::string& id, const std::string& task, std::optional<nlohmann::json> param) = 0;
  // Sends the item's placement, then its mirror factors; `done` runs once both requests ended,
  // whatever their outcome.
  virtual void sendPositionAndMirror(const std::string& id, const TilePlacement& placement,
                                     std::function<void()> done) = 0;
  // The selected peer's screen as encoded image bytes; none without a peer or an answer.
  virtual void getScreenShot(std::function<void(std::optional<QByteArray>)> done) = 0;
  // Every peer screen shows its number in the list.
  virtual void activateIdentification() = 0;
  // Clears what was handed over to the selected peer.
  virtual void clearFlingo() = 0;
  // Selects the item and draws it over the others of its kind.
  virtual void bringToFront(const std::string& id) = 0;
  // Takes the item out of the hub's lists (the hub then selects the last one left).
  virtual void removeFlingoedComponent(const std::string& id) = 0;
  // Empties both lists and the selection and asks the peer to clear.
  virtual void clearAll() = 0;
  // Withdraws every handed-over drawing from the peer.
  virtual void stopFlingoedLines() = 0;
  // The hub's switches of the remote and of its settings panel.
  virtual void setRemoteEnabled(bool on) = 0;
  virtual void setSettingsEnabled(bool on) = 0;
};

}  // namespace oblanto

/*
 * Adapts the remote's calls, which name items by id, to the hub, which for some calls wants the
 * item object or its model. Most calls pass straight through; placing, raising and removing look
 * the item up first. An id that is no longer handed over is no error: those calls then leave the
 * hub alone.
 */
#include "app/flingo_remote_hub.h"

#include "groups/flingo_hub.h"
#include "groups/flingoed_component.h"

namespace oblanto {

// The newest of an id, as the hub selects it.
FlingoedComponent* FlingoRemoteHub::item(const std::string& id) const {
  // Line components are searched first, so for an id in both lists the line component wins. Each
  // list is walked from its end: with the same id at positions 0 and 2, the one at 2 is returned.
  for (const auto* list : {&hub_.flingoedLineComponents(), &hub_.flingoedComponents()})
    for (auto it = list->rbegin(); it != list->rend(); ++it)
      if ((*it)->model().id == id) return *it;
  return nullptr;
}

std::vector<std::string> FlingoRemoteHub::handedOverLines() const { return hub_.handedOverLines(); }
std::vector<std::string> FlingoRemoteHub::handedOverComponents() const { return hub_.handedOverComponents(); }
void FlingoRemoteHub::setSelected(std::optional<std::string> id) { hub_.setSelected(std::move(id)); }
void FlingoRemoteHub::setBackground(FlingoBackgrounds background) { hub_.setBackground(background); }

void FlingoRemoteHub::flingoLine(const Line& line, double width, double height, bool finished) {
  hub_.flingoLine(line, width, height, finished);
}

void FlingoRemoteHub::sendControl(const std::string& id, const std::string& task, std::optional<nlohmann::json> param) {
  hub_.sendControl(id, task, param);
}

void FlingoRemoteHub::sendPositionAndMirror(const std::string& id, const TilePlacement& placement,
                                            std::function<void()> done) {
  // Without an item there is nothing to send, but the callback still runs, at once and before this
  // call returns, so that a caller waiting for it can go on.
  FlingoedComponent* handed = item(id);
  if (!handed) {
    if (done) done();
    return;
  }
  // The item carries what the peer shows, so the placement sent is also the one the tile draws.
  handed->setPlacement(placement.x, placement.y, placement.width, placement.height);
  // The mirror comes as a size: its width holds the horizontal value, its height the vertical one.
  // The hub gets only the item's model, so the setters must run before the send.
  handed->setMirrorX(placement.mirror.width);
  handed->setMirrorY(placement.mirror.height);
  hub_.sendPositionAndMirror(handed->model(), std::move(done));
}

void FlingoRemoteHub::getScreenShot(std::function<void(std::optional<QByteArray>)> done) {
  hub_.getScreenShot(std::move(done));
}

void FlingoRemoteHub::activateIdentification() { hub_.activateIdentification(); }
void FlingoRemoteHub::clearFlingo() { hub_.clearFlingo(std::nullopt, false); }

void FlingoRemoteHub::bringToFront(const std::string& id) {
  if (FlingoedComponent* handed = item(id)) hub_.bringToFront(handed);
}

void FlingoRemoteHub::removeFlingoedComponent(const std::string& id) {
  if (FlingoedComponent* handed = item(id)) hub_.removeFlingoedComponent(handed);
}

void FlingoRemoteHub::clearAll() { hub_.clearAll(); }
void FlingoRemoteHub::stopFlingoedLines() { hub_.stopFlingoedLines(); }
void FlingoRemoteHub::setRemoteEnabled(bool on) { hub_.setEnableFlingoRemote(on); }
void FlingoRemoteHub::setSettingsEnabled(bool on) { hub_.setFlingoSettingsEnabled(on); }

}  // namespace oblanto

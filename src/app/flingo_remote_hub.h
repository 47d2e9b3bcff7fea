#pragma once

// The remote's calls on the controller's hand-over hub. The remote's views ask by item id; the hub
// keeps its items as objects, so each call finds its item first and leaves the rest to the hub.

#include "groups/remote/remote_hub.h"

namespace oblanto {

class FlingoHub;
class FlingoedComponent;

class FlingoRemoteHub final : public RemoteHub {
 public:
  explicit FlingoRemoteHub(FlingoHub& hub) : hub_(hub) {}

  std::vector<std::string> handedOverLines() const override;
  std::vector<std::string> handedOverComponents() const override;
  void setSelected(std::optional<std::string> id) override;
  void setBackground(FlingoBackgrounds background) override;
  void flingoLine(const Line& line, double width, double height, bool finished) override;
  void sendControl(const std::string& id, const std::string& task, std::optional<nlohmann::json> param) override;
  void sendPositionAndMirror(const std::string& id, const TilePlacement& placement,
                             std::function<void()> done) override;
  void getScreenShot(std::function<void(std::optional<QByteArray>)> done) override;
  void activateIdentification() override;
  void clearFlingo() override;
  void bringToFront(const std::string& id) override;
  void removeFlingoedComponent(const std::string& id) override;
  void clearAll() override;
  void stopFlingoedLines() override;
  void setRemoteEnabled(bool on) override;
  void setSettingsEnabled(bool on) override;

 private:
  FlingoedComponent* item(const std::string& id) const;

  FlingoHub& hub_;
};

}  // namespace oblanto

/*
 * Stands in for both ends of the hand-over without network or real items. Tests flip the switches
 * through the property system, the bound view reacts to the one shared signal, and calls the view
 * makes on the remote hub end in empty bodies, immediate callbacks or a counter.
 */
#pragma once

// The hub's side of the hand-over as the root view binds to it, and a remote hub that does
// nothing, for the front view's tests.

#include <QList>
#include <QObject>

#include "groups/remote/remote_hub.h"

namespace oblanto::testing {

// The signal comes from a property write that changes the value; assigning a field directly emits
// nothing, so bindings would keep the old value.
class FrontViewHub final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enableFlingoRemote MEMBER enableFlingoRemote NOTIFY changed)
  Q_PROPERTY(bool flingoSettingsEnabled MEMBER flingoSettingsEnabled NOTIFY changed)
  Q_PROPERTY(QList<QObject*> flingoedComponents MEMBER flingoedComponents NOTIFY changed)
  Q_PROPERTY(QList<QObject*> flingoedLineComponents MEMBER flingoedLineComponents NOTIFY changed)
  Q_PROPERTY(QObject* selectedFlingo MEMBER selectedFlingo NOTIFY changed)

 public:
  bool enableFlingoRemote = false;
  bool flingoSettingsEnabled = false;
  QList<QObject*> flingoedComponents, flingoedLineComponents;
  QObject* selectedFlingo = nullptr;

 signals:
  void changed();
};

class IdleRemoteHub final : public RemoteHub {
 public:
  std::vector<std::string> handedOverLines() const override { return {}; }
  std::vector<std::string> handedOverComponents() const override { return {}; }
  void setSelected(std::optional<std::string>) override {}
  void setBackground(FlingoBackgrounds) override {}
  void flingoLine(const Line&, double, double, bool) override {}
  void sendControl(const std::string&, const std::string&, std::optional<nlohmann::json>) override {}
  // Reports the end before returning, so a sender that waits for it is not held up.
  void sendPositionAndMirror(const std::string&, const TilePlacement&, std::function<void()> done) override {
    if (done) done();
  }
  // Answers at once with no picture; unlike above, the callback must not be empty.
  void getScreenShot(std::function<void(std::optional<QByteArray>)> done) override { done(std::nullopt); }
  void bringToFront(const std::string&) override {}
  void removeFlingoedComponent(const std::string&) override {}
  void clearAll() override {}
  void stopFlingoedLines() override {}
  // Counted so that a test can check how often the view asked.
  void activateIdentification() override { ++identifications; }
  void clearFlingo() override {}
  void setRemoteEnabled(bool) override {}
  void setSettingsEnabled(bool) override {}
  int identifications = 0;
};

}  // namespace oblanto::testing

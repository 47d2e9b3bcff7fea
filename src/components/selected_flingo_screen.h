#pragma once

#include <QObject>
#include <QVariant>

#include <optional>
#include <string>

namespace oblanto {

// The peer screen that hand-overs go to, as the component views see it: none, or a screen with
// its address (empty while the screen is known by name only). The player groups keep it current.
class SelectedFlingoScreen final : public QObject {
  Q_OBJECT
  // null without a selection, else {"ip": the screen's address}.
  Q_PROPERTY(QVariant screen READ screen NOTIFY screenChanged)

 public:
  using QObject::QObject;

  void setScreen(std::optional<std::string> ip);
  const std::optional<std::string>& ip() const { return ip_; }
  QVariant screen() const;

 signals:
  void screenChanged();

 private:
  std::optional<std::string> ip_;
};

}  // namespace oblanto

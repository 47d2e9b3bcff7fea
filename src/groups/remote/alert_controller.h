#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace oblanto {

// The confirmation alert that the player's root view presents for the hand-over: shown while
// flingoAlert is true; a press on a button empties it, and the default button then runs the
// callback that was set. One for the player's life; main thread.
// Not final: QML makes its own subclass of a creatable type.
class AlertController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The player has one alert controller.")
  Q_PROPERTY(bool flingoAlert READ flingoAlert NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)

 public:
  using QObject::QObject;

  bool flingoAlert() const { return flingoAlert_; }
  QString title() const { return title_.value_or(QString()); }
  QString message() const { return message_.value_or(QString()); }
  QString buttonText() const { return buttonText_.value_or(QString()); }

  void present(std::optional<QString> title, std::optional<QString> message, std::optional<QString> buttonText,
               std::function<void()> buttonCallback);
  // Hides the alert.
  Q_INVOKABLE void dismiss();
  // A button of the alert was pressed: the texts and the callback are emptied and the alert hides;
  // the default button then runs the callback.
  Q_INVOKABLE void pressed(bool defaultButton);

 signals:
  void changed();

 private:
  bool flingoAlert_ = false;
  std::optional<QString> title_;
  std::optional<QString> message_;
  std::optional<QString> buttonText_;
  std::function<void()> buttonCallback_;
};

}  // namespace oblanto

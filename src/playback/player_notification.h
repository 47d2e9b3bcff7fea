#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace oblanto {

// The on-screen notification of the player view: a headline, a text and a sound name, shown for
// its duration; a new one replaces the one shown. Main thread.
// Not final: QML's type registration derives from every default-constructible type it knows.
class PlayerNotification : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The playback controller holds the notification.")
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString headline READ headline NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(QString sound READ sound NOTIFY changed)
  Q_PROPERTY(double duration READ duration NOTIFY changed)

 public:
  explicit PlayerNotification(QObject* parent = nullptr);

  // Shows the notification for `seconds` (at least nothing, at most about 24 days).
  void show(std::optional<std::string> headline, std::optional<std::string> text, double seconds,
            std::optional<std::string> sound);
  void hide();

  bool shown() const { return shown_; }
  QString headline() const { return headline_; }
  QString text() const { return text_; }
  QString sound() const { return sound_; }
  double duration() const { return duration_; }

 signals:
  void changed();

 private:
  QTimer hideTimer_;
  bool shown_ = false;
  QString headline_;
  QString text_;
  QString sound_;
  double duration_ = 0;
};

}  // namespace oblanto

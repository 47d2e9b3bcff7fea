#pragma once

#include <QQuickItem>
#include <QUrl>
#include <QVariantList>

#include <vector>

#include "components/component_view_model.h"
#include "widgets/keyboard/model/keyboard_keys.h"

namespace oblanto {

// The "keyboard" component: the keys of its language's key file ("keys_" + language, "en" without
// one), drawn as the picture of the caps lock and shift state with an invisible button on each
// key. A character or special key types into the focused item of the player's own window, as a
// key press and release at the end of the event queue; nothing leaves the player.
class KeyboardViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(QString language READ language CONSTANT)
  // One map a key, in file order: x, y, width, height (layout units) and type.
  Q_PROPERTY(QVariantList keys READ keys CONSTANT)
  Q_PROPERTY(QUrl picture READ picture NOTIFY stateChanged)
  Q_PROPERTY(bool capsLock READ capsLock NOTIFY stateChanged)
  Q_PROPERTY(bool shift READ shift NOTIFY stateChanged)

 public:
  KeyboardViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                    QObject* parent = nullptr);

  // The key file's keys for `language`; none without a readable file. Codes outside the range of
  // a key event are logged once.
  static std::vector<Preferences> loadKeys(const std::string& language);

  QString language() const { return QString::fromStdString(language_); }
  QVariantList keys() const;
  QUrl picture() const;
  bool capsLock() const { return state_.capsLock; }
  bool shift() const { return state_.shift; }
  const std::vector<Preferences>& pList() const { return pList_; }

  // A press on the key at `index`, from a view in the player's window.
  Q_INVOKABLE void press(int index, QQuickItem* from);

 signals:
  void stateChanged();

 private:
  std::string language_;
  std::vector<Preferences> pList_;
  KeyboardState state_;
};

}  // namespace oblanto

/*
 * Offers an on-screen keyboard for one language and turns touches on its keys into key events. The
 * language picks the key file, read once at creation, and the picture, whose name also follows the
 * keyboard state. press hands the touched key to pressKey, which updates that state and tells what
 * the key does. A typing key is then posted as press and release to whatever has the focus in the
 * window, and a close key stops the component.
 */
#include "widgets/keyboard/keyboard_view_model.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include "base/logging/log.h"
#include "base/logging/own_file.h"
#include "core/files/hb_file_management_helper.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

std::filesystem::path keyboardFolder() {
  const auto resources = HBFileManagementHelper::resourcesDirectory();
  return resources ? *resources / "keyboard" : std::filesystem::path();
}

// A language names a file: letters, digits, "-" and "_" only.
bool isLanguageName(const std::string& language) {
  if (language.empty() || language.size() > 16) return false;
  // The ranges are spelled out because isalnum depends on the locale and is undefined for negative
  // char values.
  for (char c : language)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

KeyboardViewModel::KeyboardViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                     QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {
  const DataType* data = element().data.get();
  // "en" stands in for a missing language only. One that is given but is no valid name leaves the
  // keyboard without keys and without a picture.
  language_ = data != nullptr && data->language() ? std::string(*data->language()) : std::string("en");
  pList_ = loadKeys(language_);
}

std::vector<Preferences> KeyboardViewModel::loadKeys(const std::string& language) {
  if (!isLanguageName(language)) return {};
  const auto path = keyboardFolder() / ("keys_" + language + ".plist");
  // A key file is a few kilobytes; anything far larger is no key file.
  const auto bytes = readOwnFile(path, 1 << 20);
  if (!bytes) return {};
  std::vector<Preferences> keys = readKeyFile(*bytes);
  for (const Preferences& key : keys) {
    if (key.keycode < 0 || key.keycode > kLargestKeyCode) {
      LOG_WARNING("keys_{}.plist: the key {:?} has the code {}, outside 0 to {}; it types nothing", language,
                  key.character, key.keycode, kLargestKeyCode);
      // The first such key ends the search, so a file with many of them gives one message. The
      // keys are returned unchanged.
      break;
    }
  }
  return keys;
}

QVariantList KeyboardViewModel::keys() const {
  QVariantList out;
  // The order is that of pList_, because press takes an index into this list.
  for (const Preferences& key : pList_) {
    out.append(QVariantMap{{"x", static_cast<double>(key.x)},
                           {"y", static_cast<double>(key.y)},
                           {"width", static_cast<double>(key.width)},
                           {"height", static_cast<double>(key.height)},
                           {"type", QString::fromStdString(key.type)}});
  }
  return out;
}

QUrl KeyboardViewModel::picture() const {
  if (!isLanguageName(language_)) return {};
  const std::string name = "keyboard_" + language_ + std::string(pictureSuffix(state_)) + ".png";
  return QUrl::fromLocalFile(QString::fromStdString((keyboardFolder() / name).string()));
}

void KeyboardViewModel::press(int index, QQuickItem* from) {
  // The negative test comes first: cast to size_t, -1 would be a huge number. Such a touch also
  // leaves the timer below alone.
  if (index < 0 || static_cast<std::size_t>(index) >= pList_.size()) return;
  // Copied before pressKey changes the state, so that the signal is sent only for a real change.
  const KeyboardState before = state_;
  const KeyPress press = pressKey(state_, pList_[static_cast<std::size_t>(index)]);
  if (state_ != before) emit stateChanged();
  switch (press.kind) {
    case KeyPress::Kind::character:
    case KeyPress::Kind::special: {
      QQuickWindow* window = from != nullptr ? from->window() : nullptr;
      QObject* target = window != nullptr ? window->focusObject() : nullptr;
      // With no focus object the window itself gets the events; with no window nothing is typed,
      // but the state change above stands.
      if (target == nullptr) target = window;
      if (target == nullptr) break;
      Qt::KeyboardModifiers modifiers = Qt::NoModifier;
      if (press.shiftModifier) modifiers |= Qt::ShiftModifier;
      if (press.altModifier) modifiers |= Qt::AltModifier;
      // Text and key code are those pressKey worked out for the state; only the two editing keys
      // below replace them.
      QString text = QString::fromStdString(press.text);
      int key = static_cast<int>(press.keycode);
      // The key files hold 16-bit codes: the editing keys come as their ASCII control codes, and
      // type what those keys type, not their pictures' symbols; without the option modifier, with
      // which a page deletes nothing and sends nothing.
      if (press.kind == KeyPress::Kind::special && press.keycode == kBackspaceCode) {
        key = Qt::Key_Backspace;
        text = QStringLiteral("\b");
        modifiers = Qt::NoModifier;
      } else if (press.kind == KeyPress::Kind::special && press.keycode == kReturnCode) {
        key = Qt::Key_Return;
        text = QStringLiteral("\r");
        modifiers = Qt::NoModifier;
      }
      // Posted, so they join the end of the queue as typed keys do.
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
      // postEvent takes ownership and deletes the event after delivery, so each call needs its own
      // object from the heap.
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
      break;
    }
    case KeyPress::Kind::close: stop(); break;
    // Nothing is left to do for these: pressKey has already changed the state where needed, and
    // the signal went out above.
    case KeyPress::Kind::capsLock:
    case KeyPress::Kind::shift:
    case KeyPress::Kind::ignored: break;
  }
  // Reached after each kind of key, also an ignored one or one that found no target.
  control().startTouchTimeoutTimer();
}

}  // namespace oblanto

#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "components/flingo_view_model.h"
#include "components/model/advertising_app_source.h"
#include "components/model/drag_region.h"
#include "components/selected_flingo_screen.h"
#include "content/model/media_type_enum.h"
#include "playlist/model/content/event_listeners.h"

namespace oblanto {

class AppLauncher;
class ComponentViewModel;
class PageFlingo;
class PagePrinter;
class PlayControl;
class ScreenshotSource;
class WindowKeeper;

// What the component models of the player share: the Flingo layers and the seams where the
// player groups and the input events plug in. One per player, kept as a child object of its main
// controller: a nested controller (a playlist component's) has the same ones. A seam left empty
// does nothing.
class ComponentServices final : public QObject {
  Q_OBJECT

 public:
  // Hands a media file to the peer screen in a region (the player groups' Flingo request).
  using FlingoSender = std::function<void(const std::string& contentGroupId, const std::string& media,
                                          MediaTypeEnum type, ScreenRegion region)>;
  // Hands a media file to the peer screen that the player groups choose.
  using FlingoHandOver =
      std::function<void(const std::string& contentGroupId, const std::string& media, MediaTypeEnum type)>;
  // Hands picture bytes to the selected peer screen.
  using FlingoImageSender = std::function<void(const std::string& bytes)>;
  // Opens (true) or closes the choice of the screen that gets handed-over media.
  using FlingoSelection = std::function<void(bool enabled)>;
  // Plays the hand-over sound at a volume: type 0 for content received (the transition sound),
  // any other for content handed away (one of the hand-over sounds at random).
  using SoundPlayer = std::function<void(float volume, int type)>;
  // Runs the actions of a touch listener.
  using TouchActions = std::function<void(const EventListenerItem& listener, PlayControl& control)>;

  // The player's services, from its main controller or a nested one; made on first use.
  static ComponentServices& of(PlayControl& control);

  FlingoViewModel& flingos() { return *flingos_; }
  // The peer screen hand-overs go to; none until the player groups select one.
  SelectedFlingoScreen& selectedFlingoScreen() { return *selectedFlingoScreen_; }
  // The model a remote command names by its content id: a shown slide's component first, then a
  // handed-over one; none when nothing matches.
  ComponentViewModel* findComponent(const std::string& contentId);

  FlingoSender sendFlingo;
  FlingoHandOver flingo;
  FlingoImageSender flingoImage;
  FlingoSelection setFlingoSettingsEnabled;
  SoundPlayer playSound;
  TouchActions runTouchActions;
  // The hand-over that web pages reach through their messages; none until the player groups set it.
  std::shared_ptr<PageFlingo> pageFlingo;
  // Prints what web pages ask to print; the system's default printer unless a test sets another.
  std::shared_ptr<PagePrinter> pagePrinter;
  // The picture of the screens that screen scanners average; set while the heartbeat runs, none
  // otherwise (the scanners then send nothing).
  ScreenshotSource* screenshots = nullptr;
  // The installed advertising apps, which dynamic components play; none until the player sets it.
  AdvertisingAppFinder findAdvertisingApp;
  // Starts the programs of application components: child processes unless a test sets another.
  std::shared_ptr<AppLauncher> appLauncher;
  // The player's window while such a program is in front; none until the application sets it
  // (the window then stays as it is).
  WindowKeeper* windowKeeper = nullptr;

 private:
  explicit ComponentServices(PlayControl& control);

  FlingoViewModel* flingos_;
  SelectedFlingoScreen* selectedFlingoScreen_;
};

}  // namespace oblanto

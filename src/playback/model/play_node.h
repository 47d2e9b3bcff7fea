#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/clock.h"
#include "playback/model/timeline.h"
#include "playback/model/transition_timing.h"
#include "playlist/model/content/content_type.h"
#include "playlist/model/content/effect_type.h"
#include "playlist/model/content/time_type.h"
#include "playlist/model/playlist_level.h"

namespace oblanto {

// What playback shows of a content element: enough to make its component and to find it again.
struct ContentRef {
  std::string id;
  std::string name;
  std::string kind;  // the component kind keyword
  std::string rfid;
  // Timing of the element: shown when its slide starts, its delay, and its own duration when
  // "absolute" (else it plays as long as the slide minus its delay).
  bool start = true;
  double delay = 0;
  std::optional<double> absoluteDuration;
  animationType inType = animationType::noAnimation;
  // What a sync group knows the element by (empty: not followed), and how it leaves the screen.
  std::string syncId;
  std::optional<animationType> outType;
  double outDuration = 0;  // seconds
};

// How a node shows in the on-screen menus (its "menu" settings), with the defaults of a node
// that sets none.
struct NodeMenuLook {
  bool itemActive = true;        // menu.item.active: listed by the menus
  bool showMenu = false;         // menu.show_menu: its menu opens while it plays
  bool headlineVisible = true;   // menu.headline.visible
  bool iconLabelVisible = true;  // menu.iconlabel.visible
  std::string backgroundType;    // menu.background.type, "" without one
};

// The view of one playlist node that the walk and the controller need. The tree is read-only
// once loaded; the node that owns the tree keeps its children alive.
class PlayNode {
 public:
  virtual ~PlayNode() = default;

  virtual const std::string& id() const = 0;
  virtual const std::string& name() const = 0;    // params.name
  virtual const std::string& syncId() const = 0;  // params.syncid
  virtual const std::string& rfid() const = 0;    // params.rfid
  virtual std::optional<PlaylistLevel> type() const = 0;
  virtual const PlayNode* parent() const = 0;
  virtual std::size_t childCount() const = 0;
  virtual const PlayNode* child(std::size_t index) const = 0;

  // Timing: the derived end behaviour, the leading and random flags and the "calculated" text.
  virtual PlaybackType mode() const = 0;
  virtual bool leading() const = 0;
  virtual bool random() const = 0;
  virtual std::string calculated() const = 0;
  // params.time.durationtype ("absolute", "infinite", ...), "" when the node has none.
  virtual std::string durationType() const { return {}; }

  // Whether the node may play now (the validity rule of the playlist model).
  virtual bool isValid(TimePoint now) const = 0;

  // The folder of the node's file (the content-group folder for a root).
  virtual std::optional<std::filesystem::path> path() const { return std::nullopt; }
  // menu.remote.menubutton.action, "" when absent.
  virtual std::string menuButtonAction() const { return {}; }
  virtual NodeMenuLook menuLook() const { return {}; }
  // params.comment, "" when absent; the node's preview picture (none without a folder).
  virtual std::string comment() const { return {}; }
  virtual std::optional<std::filesystem::path> previewPicture() const { return std::nullopt; }
  // The planned duration (params.time.duration) and the customer reference, for the play log.
  virtual std::optional<double> plannedDuration() const { return std::nullopt; }
  virtual std::string customerRef() const { return {}; }
  virtual std::optional<TransitionType> transitionIn() const { return std::nullopt; }
  virtual std::optional<TransitionType> transitionOut() const { return std::nullopt; }

  virtual std::size_t contentCount() const { return 0; }
  virtual ContentRef content(std::size_t) const { return {}; }

  // What a slide of a loaded tree hands its components beside the walk's view: the full record of
  // a content element, the folder its media files live in, the design resolution of its program
  // (1920 x 1080 when it sets none) and its own effects (its background). A node built by hand has
  // none of them.
  virtual std::shared_ptr<ContentType> contentElement(std::string_view) const { return nullptr; }
  virtual std::optional<std::filesystem::path> mediaFolder() const { return std::nullopt; }
  virtual double designWidth() const { return 1920; }
  virtual double designHeight() const { return 1080; }
  virtual std::vector<EffectType> slideEffects() const { return {}; }

  // The child at the layer relative to the leading child; none without a leading child or past
  // either end (no wrap-around).
  virtual const PlayNode* sibling(Timeline layer) const;
  // Pre-order searches over nodes: the node itself wins over its descendants.
  const PlayNode* findGroup(std::string_view id) const;
  const PlayNode* findGroupBySyncId(std::string_view syncId) const;
  const PlayNode* findGroupByName(std::string_view name) const;
};

// The layer whose timeline is the slide's parent, testing main, foreground, background in turn.
std::optional<Timeline> timelineOf(const PlayNode& slide);

}  // namespace oblanto

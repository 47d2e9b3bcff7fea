/*
 * Builds the content and behaviour of a menu, either for an open playlist level or for a menu
 * component on a slide. Both constructors choose what kind of node to list and from where, walk
 * the tree, drop inactive entries and store the rest as items together with a tap action. A remote
 * menu skips the walk and stays empty until takeAnswer delivers its entries. Items hold nodes
 * weakly, so a tap looks its node up again among the loaded playlists before using it.
 */
#include "menu/model/menu_settings.h"

#include "base/logging/log.h"
#include "menu/model/remote_menu_request.h"

namespace oblanto {

std::shared_ptr<const PlayNode> holdLoadedNode(const MenuControl::Roots& playlists, const PlayNode* node) {
  // The walk to the top follows parent pointers, so `node` must still be alive when this is
  // called. The top is then compared by address, which makes the cost depend on depth and number
  // of playlists, not on tree size.
  if (node == nullptr) return nullptr;
  const PlayNode* top = node;
  while (top->parent() != nullptr) top = top->parent();
  for (const auto& root : playlists) {
    // Shares the root's ownership: the entry lives no longer than the tree it points into.
    if (root.get() == top) return std::shared_ptr<const PlayNode>(root, node);
  }
  return nullptr;
}

namespace {

// Whether the node still hangs in a loaded playlist; a node of a retired tree is never played.
std::shared_ptr<const PlayNode> loadedElement(const MenuControl& control, const MenuItem& item) {
  // `element` keeps the tree alive while its parents are followed. The result shares the root's
  // ownership and so protects the node for the rest of the tap, even if the playlists change
  // meanwhile.
  const auto element = item.element();
  if (!element) return nullptr;
  return holdLoadedNode(control.playlists(), element.get());
}

void collect(const PlayNode& node, PlaylistLevel kind, const MenuControl::Roots& playlists, bool rootsWalked,
             std::vector<const PlayNode*>& out) {
  const std::optional<PlaylistLevel> type = node.type();
  // A node without a level is treated as content and is not searched further.
  if (!type) {
    if (kind == PlaylistLevel::content) out.push_back(&node);
    return;
  }
  // A match ends the branch, so nodes of the same kind nested below it are not listed. This test
  // also comes before the root case: asking for roots from a root yields that node alone, not all
  // playlists.
  if (*type == kind) {
    out.push_back(&node);
    return;
  }
  if (*type == PlaylistLevel::program) {
    // A program lists its leading timeline only.
    if (const PlayNode* leading = node.sibling(Timeline::main)) collect(*leading, kind, playlists, rootsWalked, out);
    return;
  }
  // The flag is passed as true below, so a root met further down is walked as an ordinary node
  // instead of restarting the walk over all playlists.
  if (*type == PlaylistLevel::root && !rootsWalked) {
    // A root stands for every loaded playlist.
    for (const auto& root : playlists) {
      if (!root) continue;
      for (std::size_t i = 0; i < root->childCount(); ++i) {
        if (const PlayNode* child = root->child(i)) collect(*child, kind, playlists, true, out);
      }
    }
    return;
  }
  // Only a node whose raw value is greater than the wanted kind's is searched; this prunes
  // branches that cannot hold it.
  if (rawValue(*type) <= rawValue(kind)) return;
  for (std::size_t i = 0; i < node.childCount(); ++i) {
    if (const PlayNode* child = node.child(i)) collect(*child, kind, playlists, rootsWalked, out);
  }
}

// The root of the playlist that a component on `slide` belongs to: four steps up from the slide.
const PlayNode* rootAbove(const PlayNode* slide) {
  const PlayNode* node = slide;
  // A slide with fewer than four ancestors gives null, which leaves the component's menu empty.
  for (int step = 0; step < 4 && node != nullptr; ++step) node = node->parent();
  return node;
}

}  // namespace

PlaylistLevel MenuSettings::listedLevel(std::optional<PlaylistLevel> openLevel) {
  if (!openLevel) return PlaylistLevel::root;
  switch (*openLevel) {
    case PlaylistLevel::root: return PlaylistLevel::channel;
    case PlaylistLevel::channel: return PlaylistLevel::program;
    case PlaylistLevel::program: return PlaylistLevel::slide;
    default: return PlaylistLevel::root;
  }
}

PlaylistLevel MenuSettings::listedLevel(const std::optional<std::string>& datatype) {
  // A missing datatype compares unequal to both texts and so lists slides, like an unknown one.
  if (datatype == "channels") return PlaylistLevel::channel;
  if (datatype == "programs") return PlaylistLevel::program;
  return PlaylistLevel::slide;
}

MenuAxes MenuSettings::axesOf(const std::optional<std::string>& scrolling) {
  if (scrolling == "horizontal") return MenuAxes::horizontal;
  if (scrolling == "vertical") return MenuAxes::vertical;
  return MenuAxes::both;
}

std::vector<const PlayNode*> MenuSettings::collectElements(const PlayNode& node, PlaylistLevel kind,
                                                           const MenuControl::Roots& playlists) {
  std::vector<const PlayNode*> out;
  collect(node, kind, playlists, false, out);
  return out;
}

std::vector<const PlayNode*> MenuSettings::visibleElements(const PlayNode& node, PlaylistLevel kind,
                                                           const MenuControl::Roots& playlists) {
  std::vector<const PlayNode*> out;
  for (const PlayNode* element : collectElements(node, kind, playlists)) {
    // Only the listed node itself is asked: an inactive channel does not hide its programs when
    // programs are listed.
    if (element->menuLook().itemActive) out.push_back(element);
  }
  return out;
}

void MenuSettings::fill(const PlayNode& start, PlaylistLevel kind, PictureAspectReader aspect) {
  for (const PlayNode* element : visibleElements(start, kind, control->playlists())) {
    // A node outside the loaded playlists is not listed.
    if (auto held = holdLoadedNode(control->playlists(), element)) {
      // The entry takes a weak reference, so `held` releases the tree again at the end of the
      // step. Entries are appended in tree order, and `aspect` is copied since each entry needs
      // its own.
      items.push_back(std::make_shared<LocalMenuItem>(std::move(held), aspect));
    }
  }
}

MenuSettings::MenuSettings(const PlayNode& currentLevel, MenuControl& control_, PictureAspectReader aspect)
    : control(&control_) {
  const PlayNode* program = control->currentProgram();
  backgroundtype = program != nullptr ? program->menuLook().backgroundType : std::string();
  scrollDirection = MenuAxes::horizontal;
  const NodeMenuLook look = currentLevel.menuLook();
  iconLabelVisible = look.iconLabelVisible;
  headlineVisible = look.headlineVisible;
  iconVisible = true;
  rowHeight = 1.0;
  fill(currentLevel, listedLevel(currentLevel.type()), std::move(aspect));
  // The action captures the control, not this object, so it stays valid when the settings are
  // copied or moved; the control must outlive it.
  MenuControl* c = control;
  tapAction = [c](const MenuItem& item) { tapLevelItem(*c, item); };
  headline = currentLevel.name();
}

MenuSettings::MenuSettings(const ContentType& content, const PlayNode* slide, MenuControl& control_,
                           PictureAspectReader aspect)
    : control(&control_) {
  // Stands in for missing data, so that the defaults below apply without further null checks. It
  // is static because `data` is a reference that may bind to it.
  static const DataType kNoData;
  const DataType& data = content.data ? *content.data : kNoData;
  const DataSourceType* source = data.datasource() ? &*data.datasource() : nullptr;
  const PlaylistLevel kind = listedLevel(source != nullptr ? source->datatype : std::nullopt);
  backgroundtype = "";
  scrollDirection = axesOf(data.scrolling() ? std::optional<std::string>(*data.scrolling()) : std::nullopt);
  iconLabelVisible = !data.iconlabel || data.iconlabel->visible;
  headlineVisible = !data.headline || data.headline->visible;
  iconVisible = !data.icon() || data.icon()->visible;
  // The row height setting counts only for "multirow", with 0.07 when it is absent; other display
  // types fill the list's full height.
  rowHeight = data.displaytype() && *data.displaytype() == "multirow" ? data.rowheight().value_or(0.07) : 1.0;
  MenuControl* c = control;
  if (source != nullptr && source->type == DataSourceType::SourceType::remote) {
    // Another player's menu: its entries come from that player; until they do it lists nothing.
    // The host is rendered once and must be a host and nothing more: no path, user or port.
    const std::string rendered = control->renderedTemplate(source->remote ? source->remote->host : std::string());
    // Validation follows rendering, because the template's result, not its source text, is what
    // requests are sent to.
    const std::optional<std::string> host = validMenuHost(rendered);
    if (source->remote && !host)
      LOG_WARNING("remote menu: the host {:?} is no host name or address; the menu stays empty", rendered);
    // The host is captured by value, so later taps use the one checked here. Without a valid host
    // a tap still sounds and restarts the timeout but sends nothing.
    tapAction = [c, host](const MenuItem& item) {
      c->playSound("menu");
      c->startTouchTimeoutTimer();
      if (host) c->sendRemotePlay(*host, item.id());
    };
    if (source->remote && host) remote = RemoteSource{*host, source->remote->playlist, kind};
    // Returning here keeps local nodes out of a remote menu, also when its host was rejected.
    return;
  }
  tapAction = [c](const MenuItem& item) { tapContentItem(*c, item); };
  const PlayNode* root = rootAbove(slide);
  const PlayNode* start = root;
  // A program id wins over a channel id, and an empty id counts as not given. An id that is not
  // found leaves `start` null, so the menu is empty rather than falling back to the whole
  // playlist.
  if (source != nullptr && source->program && !source->program->id.empty()) {
    start = root != nullptr ? root->findGroup(source->program->id) : nullptr;
  } else if (source != nullptr && source->channel && !source->channel->id.empty()) {
    start = root != nullptr ? root->findGroup(source->channel->id) : nullptr;
  }
  if (start == nullptr) return;
  fill(*start, kind, std::move(aspect));
  headline = start->name();
}

void MenuSettings::takeAnswer(MenuInformation answer) {
  // Only a menu with an accepted remote source takes entries; for others the answer is dropped.
  if (!remote) return;
  headline = std::move(answer.headline);
  Items entries;
  entries.reserve(answer.items.size());
  for (RemoteMenuItem& record : answer.items) {
    // The host comes from the source that was asked, replacing whatever the record held.
    record.host = remote->host;
    entries.push_back(std::make_shared<PeerMenuItem>(std::move(record)));
  }
  // The new list replaces the old one as a whole, so a repeated answer does not add duplicates.
  items = std::move(entries);
}

void MenuSettings::tapLevelItem(MenuControl& control, const MenuItem& item) {
  control.playSound("menu");
  control.startTouchTimeoutTimer();
  // The playlists may have been replaced since the menu was built; such a tap has sounded and
  // restarted the timeout but does nothing more.
  const auto element = loadedElement(control, item);
  if (!element) return;
  if (element->type() != PlaylistLevel::slide) {
    control.setMenuLevel(element.get());
    return;
  }
  // On failure the open level stays, so the viewer can choose again.
  if (!control.playFromMenu(*element)) {
    LOG_WARNING("could not play Slide:{}", element->name());
    return;
  }
  // After a slide starts, the menu moves to the node two steps above it, or closes when that node
  // does not show a menu. Without such a node the else branch passes null, which closes it too.
  const PlayNode* parent = element->parent();
  const PlayNode* grandparent = parent != nullptr ? parent->parent() : nullptr;
  if (grandparent != nullptr && !grandparent->menuLook().showMenu) {
    control.setMenuLevel(nullptr);
  } else {
    control.setMenuLevel(grandparent);
  }
}

void MenuSettings::tapContentItem(MenuControl& control, const MenuItem& item) {
  control.playSound("menu");
  control.startTouchTimeoutTimer();
  const auto element = loadedElement(control, item);
  if (!element) return;
  // Read before playing, since a successful start changes the main slide and the history needs the
  // one shown before. It may be null when nothing was shown.
  const PlayNode* shown = control.mainSlide();
  if (control.playFromMenu(*element)) {
    control.addToManualPlayHistory(shown);
  } else {
    LOG_WARNING("could not play Slide:{}", element->name());
  }
}

}  // namespace oblanto

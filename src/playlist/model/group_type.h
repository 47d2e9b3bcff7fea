#pragma once

// One node of a content group's playlist tree, from the root down to the slides; the content
// elements of a slide are its leaves. The tree is owned from the root down (`parent` is weak), is
// built once by one synchronous call chain and is not changed after it is handed over.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "playlist/model/content/content_type.h"
#include "playlist/model/content/effect_type.h"
#include "playlist/model/content/event_listeners.h"
#include "playlist/model/content/icon_type.h"
#include "playlist/model/content/transitions_type.h"
#include "playlist/model/dependencies_type.h"
#include "playlist/model/menu_type.h"
#include "playlist/model/meta_type.h"
#include "playlist/model/modified_type.h"
#include "playlist/model/params_type.h"
#include "playlist/model/playlist_level.h"
#include "playlist/model/reading/import_or_content.h"
#include "playlist/model/setting_type.h"

namespace oblanto {

class GroupType : public std::enable_shared_from_this<GroupType> {
 public:
  std::string id;
  std::string version;
  ParamsType params;
  std::vector<std::shared_ptr<GroupType>> groupSubelements;  // the child nodes, filled by parseSubelments()
  std::vector<ImportOrContent> subelements;
  MenuType menu;
  std::optional<ModifiedType> modified;
  IconType icon;
  std::vector<MetaType> metadata;
  std::vector<EffectType> effects;
  std::optional<std::filesystem::path> path;  // the folder of the node's file
  std::weak_ptr<GroupType> parent;            // absent at the root
  std::optional<PlaylistLevel> type;          // absent after decoding
  std::optional<TransitionsType> transition;
  std::optional<EventListeners> eventlisteners;
  std::optional<std::vector<SettingType>> settings;  // absent, not empty, when the file has none
  std::optional<DependenciesType> dependencies;

  // Imports nested deeper than this below the root are refused (root to slide is four).
  static constexpr int kMaxImportDepth = 10;

  // One node from one node file's document element. Throws PlaylistException when "id",
  // "version" or "params" is missing, or "subelements", "menu", "modified", "icon" or
  // "dependencies" do not decode. Content elements of absolute duration 0 are dropped, each with
  // the cloud report "Element has absolute duration of 0".
  static std::shared_ptr<GroupType> decode(const XmlValue& value);

  // Whether the node may play at `now`: a slide by its validity window, a program by its leading
  // timeline, any other node while one of its children is. Days and times in `zone`.
  bool isValid(TimePoint now, const TimeZone& zone) const;
  // The same in the player's current time zone.
  bool isValid(const Clock& clock) const;

  // "icon.preview" in the node's folder when it exists, else "index.preview" there; none
  // without a folder.
  std::optional<std::filesystem::path> previewURL() const;

  // Builds the child nodes from `subelements`, recursively: reads each imported file relative to
  // this node's folder, links it, gives it its level, folder and sync id. An import that cannot be
  // read or decoded, that leaves the content group's folder, that closes a cycle or that nests too
  // deeply is skipped with the log line "error parsing xml: ...". Throws PlaylistException with
  // ParserError::noSubelements when the node ends with no child nodes and is not a slide.
  // Precondition: `path` is set.
  void parseSubelments();

  // The content elements among `subelements`, in their order.
  std::vector<std::shared_ptr<ContentType>> contents() const;

  // The child at `layer` (a Timeline raw value: background 0, main 1, foreground 2) relative to
  // the first leading child; none without a leading child or past either end.
  std::shared_ptr<GroupType> sibling(int layer) const;

  // Pre-order searches over nodes (not content elements); the node itself wins over its
  // descendants, an earlier child's subtree over a later one.
  std::shared_ptr<GroupType> findGroup(std::string_view id) const;
  std::shared_ptr<GroupType> findGroupBySyncId(std::string_view syncId) const;
  std::shared_ptr<GroupType> findGroupByName(std::string_view name) const;

  // The content group's "media" folder: the root's folder with "media", for every node below it.
  std::optional<std::filesystem::path> mediaPath() const;

 private:
  // The files of one node's imports with every link resolved (one thread's share of them).
  class ImportedFiles;

  std::shared_ptr<GroupType> findFirst(const std::function<bool(const GroupType&)>& match) const;
  void parseImport(const ImportType& import, ImportedFiles& files);
  // The imported node, decoded with its own subtree but not yet linked in; none, with the log
  // line, when it is refused or cannot be read. Changes nothing of this node, so that the imports
  // of one node can be decoded side by side.
  std::shared_ptr<GroupType> decodeImport(const ImportType& import, ImportedFiles& files) const;
  // Decodes every import at once on a few threads, then links them in their order.
  void parseImportsSideBySide(const std::vector<const ImportType*>& imports);
  // The root of the tree this node hangs in (itself when unlinked).
  std::shared_ptr<const GroupType> topNode() const;
  // The content group's folder with every link resolved, found once per root.
  const std::filesystem::path& resolvedGroupFolder(const GroupType& top) const;

  // The canonical node file, to recognise a cycle of imports.
  std::filesystem::path sourceFile_;
  // The root's folder and that folder with every link resolved (empty when it cannot be), found
  // at its first import: each import is checked against it.
  mutable std::optional<std::pair<std::filesystem::path, std::filesystem::path>> resolvedFolder_;
  friend std::shared_ptr<GroupType> loadContentgroup(const std::string& name,
                                                     const std::filesystem::path& groupsFolder);
};

}  // namespace oblanto

// Nodes are equal only when they are the same object; the hash is that of the id.
template <>
struct std::hash<oblanto::GroupType> {
  std::size_t operator()(const oblanto::GroupType& node) const noexcept {
    return std::hash<std::string>{}(node.id);
  }
};

#include "playlist/model/group_type.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/processor_count.h"
#include "base/text.h"
#include "playlist/model/reading/event_listeners_reading.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/record_pool.h"
#include "playlist/model/reading/sparse.h"
#include "playlist/model/reading/xml_document.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// Set on the threads that decode one node's imports side by side: their own imports go one by one.
thread_local bool decodingSideBySide = false;

// How long a thread decodes a node's imports alone before helpers join it: starting and ending a
// thread costs this machine about a millisecond of processor time (its heap's and stack's pages
// included), as much as a thousand elements' decode, so a small group is decoded on one thread.
// Tests of the threads set OBLANTO_DECODE_ALONE_MS (0: helpers join after the first import); a
// player built for machines never reads it.
std::chrono::milliseconds decodeAloneFor() {
#if OBLANTO_TEST_HOOKS
  const char* set = std::getenv("OBLANTO_DECODE_ALONE_MS");
  if (set != nullptr && *set != '\0') return std::chrono::milliseconds(std::atoi(set));
#endif
  return std::chrono::milliseconds(5);
}

bool isNoValueError(const PlaylistException& e) {
  if (e.is(ParserError::Case::emptyContentTag)) return true;
  const auto* decoding = std::get_if<DecodingError>(&e.error());
  return decoding != nullptr && decoding->kind == DecodingError::Kind::valueNotFound;
}

std::vector<ImportOrContent> decodeSubelements(const KeyedNode& node) {
  const auto wrapper = node.findElement("subelements");
  if (!wrapper) return {};
  std::vector<ImportOrContent> entries;
  try {
    const auto children = wrapper->children();
    entries.reserve(children.size());
    for (const XmlValue& child : children) entries.push_back(decodeImportOrContent(child));
  } catch (const PlaylistException& e) {
    if (isNoValueError(e)) return {};
    throw;
  }
  return entries;
}

bool hasAbsoluteDurationZero(const ContentType& content) {
  return content.params && content.params->time.durationtype == "absolute" && content.params->time.duration == 0;
}

// "no" in any letter case clears the sync id; an empty one falls back to the element's id.
void normaliseSyncId(std::string& syncid, const std::string& id) {
  if (equalsIgnoringAsciiCase(syncid, "no")) syncid.clear();
  else if (syncid.empty()) syncid = id;
}

std::optional<PlaylistLevel> levelOfParentOf(std::optional<PlaylistLevel> child) {
  if (!child || *child == PlaylistLevel::content) return std::nullopt;
  return levelAbove(*child);
}

// An absolute file needs no look at the working folder (fs::absolute always asks for it).
std::string fileURL(const fs::path& file) {
  return "file://" + (file.is_absolute() ? file : fs::absolute(file)).lexically_normal().string();
}

bool isInside(const fs::path& file, const fs::path& folder) {
  const fs::path relative = file.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

}  // namespace

// A node's imported files mostly share a folder: its links are resolved once, and a file that is
// no link itself is that folder's canonical form and its name. Anything else (a link, a file
// that is not there, a folder that cannot be resolved) is resolved whole, as it always was: a
// link resolved per component cost a system call for each folder of each imported file.
class GroupType::ImportedFiles {
 public:
  fs::path canonical(const fs::path& file, std::error_code& ec) {
    const fs::path name = file.filename();
    if (name.empty() || name == "." || name == "..") return fs::canonical(file, ec);
    fs::path folder = file.parent_path();
    if (!resolved_ || folder != folder_) {
      resolved_.reset();
      std::error_code folderError;
      fs::path canonicalFolder = fs::canonical(folder, folderError);
      if (folderError) return fs::canonical(file, ec);
      folder_ = std::move(folder);
      resolved_ = std::move(canonicalFolder);
    }
    std::error_code statusError;
    const fs::file_status status = fs::symlink_status(file, statusError);
    if (statusError || !fs::exists(status) || fs::is_symlink(status)) return fs::canonical(file, ec);
    ec.clear();
    return *resolved_ / name;
  }

 private:
  fs::path folder_;
  std::optional<fs::path> resolved_;
};

std::shared_ptr<GroupType> GroupType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  auto group = makeRecord<GroupType>();
  group->id = node.require<std::string>("id");
  group->version = node.require<std::string>("version");
  group->params = node.require<ParamsType>("params");
  group->eventlisteners = readEventListeners(node, group->id);

  group->subelements = decodeSubelements(node);
  std::erase_if(group->subelements, [](const ImportOrContent& entry) {
    const auto* content = std::get_if<std::shared_ptr<ContentType>>(&entry);
    if (content == nullptr || !hasAbsoluteDurationZero(**content)) return false;
    DDLogCloud("Element has absolute duration of 0", LogLevel::alert, (*content)->params->name);
    return true;
  });

  group->menu = node.optional<MenuType>("menu").value_or(MenuType{});
  group->modified = node.optional<ModifiedType>("modified");
  group->icon = node.optional<IconType>("icon").value_or(IconType{});
  group->metadata = node.listOrEmpty<MetaType>("metadata");
  group->effects = node.listOrEmpty<EffectType>("effects");
  group->transition = node.attempt<TransitionsType>("transition");
  try {
    group->settings = node.optionalList<SettingType>("settings");
  } catch (const PlaylistException&) {
    group->settings.reset();
  }
  group->dependencies = node.optional<DependenciesType>("dependencies");
  return group;
}

bool GroupType::isValid(TimePoint now, const TimeZone& zone) const {
  if (type == PlaylistLevel::program) {
    const auto leading = sibling(1);
    return leading && leading->isValid(now, zone);
  }
  if (type == PlaylistLevel::slide) {
    if (!dependencies || !dependencies->validity) return true;
    return dependencies->validity->admits(now, zone);
  }
  return std::any_of(groupSubelements.begin(), groupSubelements.end(),
                     [&](const auto& child) { return child->isValid(now, zone); });
}

bool GroupType::isValid(const Clock& clock) const { return isValid(clock.now(), TimeZone::current()); }

std::optional<fs::path> GroupType::previewURL() const {
  if (!path) return std::nullopt;
  const fs::path icon = *path / "icon.preview";
  std::error_code ec;
  if (fs::exists(icon, ec)) return icon;
  return *path / "index.preview";
}

std::vector<std::shared_ptr<ContentType>> GroupType::contents() const {
  std::vector<std::shared_ptr<ContentType>> out;
  for (const auto& entry : subelements) {
    if (const auto* content = std::get_if<std::shared_ptr<ContentType>>(&entry)) out.push_back(*content);
  }
  return out;
}

std::shared_ptr<GroupType> GroupType::sibling(int layer) const {
  const auto leading = std::find_if(groupSubelements.begin(), groupSubelements.end(),
                                    [](const auto& child) { return child->params.time.leading; });
  if (leading == groupSubelements.end()) return nullptr;
  const auto target = (leading - groupSubelements.begin()) + layer - 1;
  if (target < 0 || target >= static_cast<std::ptrdiff_t>(groupSubelements.size())) return nullptr;
  return groupSubelements[static_cast<std::size_t>(target)];
}

std::shared_ptr<GroupType> GroupType::findFirst(const std::function<bool(const GroupType&)>& match) const {
  if (match(*this)) return std::const_pointer_cast<GroupType>(shared_from_this());
  for (const auto& child : groupSubelements) {
    if (auto found = child->findFirst(match)) return found;
  }
  return nullptr;
}

std::shared_ptr<GroupType> GroupType::findGroup(std::string_view wanted) const {
  return findFirst([&](const GroupType& g) { return g.id == wanted; });
}

std::shared_ptr<GroupType> GroupType::findGroupBySyncId(std::string_view wanted) const {
  return findFirst([&](const GroupType& g) { return g.params.syncid == wanted; });
}

std::shared_ptr<GroupType> GroupType::findGroupByName(std::string_view wanted) const {
  return findFirst([&](const GroupType& g) { return g.params.name == wanted; });
}

std::optional<fs::path> GroupType::mediaPath() const {
  // Walked up in a loop: a tree is only a few levels deep, but a loop needs no stack.
  const GroupType* node = this;
  std::shared_ptr<const GroupType> hold;
  while (node->type != PlaylistLevel::root) {
    hold = node->parent.lock();
    if (!hold) return std::nullopt;
    node = hold.get();
  }
  if (!node->path) return std::nullopt;
  return *node->path / "media";
}

void GroupType::parseSubelments() {
  // A node of imports only (a channel, program or timeline) decodes them side by side.
  std::vector<const ImportType*> imports;
  for (const ImportOrContent& entry : subelements) {
    if (const auto* import = std::get_if<std::shared_ptr<const ImportType>>(&entry)) imports.push_back(import->get());
  }
  if (imports.size() > 1 && imports.size() == subelements.size() && !decodingSideBySide) {
    parseImportsSideBySide(imports);
  } else {
    const std::weak_ptr<GroupType> self = weak_from_this();
    ImportedFiles files;
    for (const ImportOrContent& entry : subelements) {
      if (const auto* import = std::get_if<std::shared_ptr<const ImportType>>(&entry)) {
        parseImport(**import, files);
        continue;
      }
      const auto& content = std::get<std::shared_ptr<ContentType>>(entry);
      content->parent = self;
      if (content->params) normaliseSyncId(content->params->syncid, content->id);
      type = PlaylistLevel::slide;
      // The rows of the data sources lie beside the content groups (an element without data
      // sources has none to load).
      if (content->datasources().empty()) continue;
      const auto top = topNode();
      std::optional<fs::path> contentRoot;
      if (top->path) contentRoot = top->path->parent_path();
      content->loadRFIDData(contentRoot);
    }
  }
  if (groupSubelements.empty() && type != PlaylistLevel::slide) {
    fail(ParserError::noSubelements("element has no valid subelements"));
  }
}

void GroupType::parseImportsSideBySide(const std::vector<const ImportType*>& imports) {
  std::size_t from = 0;
  // A node's level comes from its first child that decodes when the node does not know it; the
  // others take theirs from it, as one by one.
  ImportedFiles files;
  while (!type && from < imports.size()) parseImport(*imports[from++], files);
  resolvedGroupFolder(*topNode());  // found now, so that the threads only read it
  const std::size_t count = imports.size() - from;
  std::vector<std::shared_ptr<GroupType>> children(count);
  std::atomic<std::size_t> next{0};
  const bool pooled = RecordPool::active(), interned = TextInterning::active();
  // One thread's share: the imports it takes in turn, `after` called after each.
  const auto share = [&](auto&& after) {
    const bool outer = std::exchange(decodingSideBySide, true);
    ImportedFiles ownFiles;
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      children[i] = decodeImport(*imports[from + i], ownFiles);
      after();
    }
    decodingSideBySide = outer;
  };
  std::vector<std::thread> helpers;
  const auto startHelpers = [&] {
    // Each thread leaves a partly filled block of records behind: a few imports go on one thread.
    constexpr std::size_t kImportsPerThread = 4;
    const std::size_t taken = std::min(next.load(std::memory_order_relaxed), count);
    const std::size_t threads =
        std::clamp<std::size_t>((count - taken) / kImportsPerThread, 1, std::max(1, usableProcessorCount()));
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back([&] {
          // Each thread carves its records and shares its texts as the caller's would.
          std::optional<RecordPool> pool;
          std::optional<TextInterning> interning;
          if (pooled) pool.emplace();
          if (interned) interning.emplace();
          share([] {});
        });
      } catch (const std::system_error&) {
        break;  // no more threads: the others and this one share the rest
      }
    }
  };
  const auto aloneFor = decodeAloneFor();
  const auto started = std::chrono::steady_clock::now();
  bool helped = false;
  share([&] {
    if (helped || std::chrono::steady_clock::now() - started < aloneFor) return;
    helped = true;
    startHelpers();
  });
  for (auto& helper : helpers) helper.join();
  for (auto& child : children) {
    if (!child) continue;
    groupSubelements.push_back(std::move(child));
    if (!type) type = levelOfParentOf(groupSubelements.back()->type);
  }
}

std::shared_ptr<const GroupType> GroupType::topNode() const {
  std::shared_ptr<const GroupType> top = shared_from_this();
  while (auto up = top->parent.lock()) top = up;
  return top;
}

const fs::path& GroupType::resolvedGroupFolder(const GroupType& top) const {
  const fs::path folder = top.path.value_or(fs::path());
  if (!top.resolvedFolder_ || top.resolvedFolder_->first != folder) {
    std::error_code folderError;
    top.resolvedFolder_.emplace(folder, top.path ? fs::canonical(folder, folderError) : fs::path());
  }
  return top.resolvedFolder_->second;
}

void GroupType::parseImport(const ImportType& import, ImportedFiles& files) {
  auto child = decodeImport(import, files);
  if (!child) return;
  groupSubelements.push_back(child);
  if (!type) type = levelOfParentOf(child->type);
}

std::shared_ptr<GroupType> GroupType::decodeImport(const ImportType& import, ImportedFiles& files) const {
  // The error line names the file once it is known, else the import as written.
  std::string named = import.src;
  try {
    if (!path) fail(DecodingError::Kind::dataCorrupted, {}, "the importing node has no folder");
    const fs::path relative(import.src);
    if (import.src.empty() || relative.is_absolute() || import.src.find('\0') != std::string::npos) {
      fail(DecodingError::Kind::dataCorrupted, {}, "refused import \"" + import.src + "\": not a relative path");
    }
    const fs::path file = (*path / relative).lexically_normal();
    named = file.string();
    LOG_VERBOSE("Parsing XML: {}", fileURL(file));

    // The ancestors, nearest first: the chain of imports that led here.
    std::vector<std::shared_ptr<const GroupType>> chain{shared_from_this()};
    while (auto up = chain.back()->parent.lock()) chain.push_back(up);
    if (static_cast<int>(chain.size()) > kMaxImportDepth) {
      fail(DecodingError::Kind::dataCorrupted, {}, "refused import \"" + import.src + "\": imports nested too deeply");
    }

    // The file, with every link and ".." resolved, must lie in the content group's folder.
    std::error_code ec;
    const fs::path& group = resolvedGroupFolder(*chain.back());
    const fs::path resolved = files.canonical(file, ec);
    if (ec) fail(DecodingError::Kind::dataCorrupted, {}, "cannot read \"" + import.src + "\": " + ec.message());
    if (group.empty() || !isInside(resolved, group)) {
      fail(DecodingError::Kind::dataCorrupted, {}, "refused import \"" + import.src + "\": it leaves the content group");
    }
    for (const auto& ancestor : chain) {
      if (ancestor->sourceFile_ == resolved) {
        fail(DecodingError::Kind::dataCorrupted, {}, "refused import \"" + import.src + "\": cyclic import");
      }
    }

    const auto child = GroupType::decode(XmlDocument::load(resolved).root());
    child->sourceFile_ = resolved;
    child->path = file.parent_path();
    child->type = type && *type != PlaylistLevel::content ? levelBelow(*type) : std::nullopt;
    // Linked for its own imports' checks (its ancestors, the group's folder); the caller links it
    // into this node.
    child->parent = std::const_pointer_cast<GroupType>(shared_from_this());
    normaliseSyncId(child->params.syncid, child->id);
    child->parseSubelments();
    return child;
  } catch (const std::exception& e) {
    LOG_ERROR("error parsing xml: {}: {}", named, e.what());
  }
  return nullptr;
}

}  // namespace oblanto

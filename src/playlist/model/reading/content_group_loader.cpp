#include "playlist/model/reading/content_group_loader.h"

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "playlist/model/reading/record_pool.h"
#include "playlist/model/reading/xml_document.h"

namespace oblanto {

namespace fs = std::filesystem;

std::shared_ptr<GroupType> loadContentgroup(const std::string& name, const fs::path& groupsFolder) {
  // The name comes from a folder listing or a setting; it must not lead out of the groups folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return nullptr;
  }
  const fs::path folder = groupsFolder / name;
  const fs::path index = folder / "index.xml";
  std::error_code missing;
  if (!fs::exists(index, missing)) return nullptr;
  // Equal texts of the group's elements are held once, and its records sit together.
  TextInterning interning;
  RecordPool pool;
  std::shared_ptr<GroupType> root;
  try {
    root = GroupType::decode(XmlDocument::load(index).root());
  } catch (const std::exception& e) {
    // Without this line a broken group is only a black screen.
    LOG_ERROR("error parsing xml: {}: {}", index.string(), e.what());
    return nullptr;
  }
  root->path = folder;
  root->type = PlaylistLevel::root;
  std::error_code ec;
  root->sourceFile_ = fs::canonical(index, ec);
  try {
    root->parseSubelments();
  } catch (const std::exception& e) {
    DDLogCloud("failed to parse playlist " + root->params.name + " error: " + e.what(), LogLevel::alert);
    return nullptr;
  }
  return root;
}

}  // namespace oblanto

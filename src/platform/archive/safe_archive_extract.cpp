#include "platform/archive/safe_archive_extract.h"

#include "platform/archive/archive_extractor.h"
#include "platform/plugins/player_plugins.h"

namespace oblanto {

std::optional<std::string> extractArchiveSafely(const std::filesystem::path& archive,
                                                const std::filesystem::path& target, const ArchiveExtractRules& rules) {
  // Loaded with the first archive; logged once when it cannot be, and every archive refused.
  static std::string whyNot;
  static const auto extract = reinterpret_cast<ExtractArchive>(
      openPlayerPluginEntry("archive reader", OBLANTO_ARCHIVE_READER_PLUGIN, kExtractArchiveSymbol, whyNot));
  if (extract == nullptr) return whyNot;
  std::string refusal;
  if (extract(archive.c_str(), target.c_str(), rules, refusal)) return std::nullopt;
  return refusal;
}

}  // namespace oblanto

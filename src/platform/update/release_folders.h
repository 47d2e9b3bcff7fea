#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

// The player's installation: <root>/releases/<version> holds each release, <root>/current names
// the one the player's unit starts, <root>/previous the one before it, <root>/next a release
// unpacked and checked that waits for the switch. The root (OBLANTO_INSTALL_ROOT, else
// /opt/oblanto) belongs to the player's user; what root runs lies outside it. Every change of
// a link is one rename(2), so a crash leaves the old or the new link, never none.
class ReleaseFolders {
 public:
  explicit ReleaseFolders(std::filesystem::path root) : root_(std::move(root)) {}
  static std::filesystem::path defaultRoot();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path releases() const { return root_ / "releases"; }
  // A fresh folder to unpack into, inside the releases folder (so the rename stays on one file
  // system); removed by whoever fails.
  std::optional<std::filesystem::path> makePartialFolder() const;

  // Moves an unpacked, checked release to releases/<version> and points "next" at it. The
  // running release is never replaced. The failure text, or none.
  std::optional<std::string> stage(const std::filesystem::path& unpacked, const std::string& version) const;
  // "next" becomes "current", the old current becomes "previous". The failure text, or none.
  std::optional<std::string> switchToNext() const;
  // The player ran and reached its server: the launcher's count of failed starts begins anew.
  void clearStartAttempts() const;

  // A version text fit to be a folder name ([A-Za-z0-9._+-], not "." or "..").
  static bool plainVersion(const std::string& version);

 private:
  std::optional<std::string> replaceLink(const std::string& name, const std::filesystem::path& target) const;
  std::filesystem::path root_;
};

}  // namespace oblanto

#pragma once

// The player's interface sounds: their names, as notifications give them, and their files.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

enum class InterfaceSound { swoosh, menu, ping, alarm, telegraph, choochoo, fanfare };

struct InterfaceSoundFile {
  InterfaceSound sound;
  std::string_view raw;   // the name a notification gives
  std::string_view file;  // the file's base name
};

inline constexpr std::string_view kInterfaceSoundExtension = "wav";

inline constexpr std::array<InterfaceSoundFile, 7> kInterfaceSounds{{
    {InterfaceSound::swoosh, "swoosh", "Bottle"},
    {InterfaceSound::menu, "menu", "Submarine"},
    {InterfaceSound::ping, "ping", "Ping"},
    {InterfaceSound::alarm, "alarm", "Alarm"},
    {InterfaceSound::telegraph, "telegraph", "Telegraph"},
    {InterfaceSound::choochoo, "choochoo", "Choo_Choo"},
    {InterfaceSound::fanfare, "fanfare", "Fanfare"},
}};

// The sound of exactly that name (letter case counts); none for any other text.
constexpr std::optional<InterfaceSound> interfaceSoundNamed(std::string_view raw) {
  for (const auto& entry : kInterfaceSounds)
    if (entry.raw == raw) return entry.sound;
  return std::nullopt;
}

constexpr const InterfaceSoundFile& interfaceSoundFile(InterfaceSound sound) {
  return kInterfaceSounds[static_cast<std::size_t>(sound)];
}

}  // namespace oblanto

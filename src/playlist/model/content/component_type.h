/*
 * Defines the component kinds and ties each one to its configuration keyword by position in a
 * compile-time table.
 */
#pragma once

// The 28 component kinds, named by the keyword in a component configuration's "type".

#include <cstdint>

#include "playlist/model/reading/keyword.h"

namespace oblanto {

enum class ComponentType : std::uint8_t {
  image,
  iconview,
  listview,
  menubar,
  shape,
  video,
  htmltext,
  ticker,
  document,
  stream,
  audio,
  audiostream,
  admanager,
  vast,
  viooh,
  dynamic,
  playlist,
  text,
  qrcode,
  screenscanner,
  clock,
  weather,
  keyboard,
  application,
  camera,
  slider,
  website,
  line
};

template <>
struct KeywordTable<ComponentType> {
  // Entries stand in the order of the enumerators: "video" is entry 5, as ComponentType::video is
  // 5. Insert a kind at the same place in both lists and raise the size; a size too large would
  // leave empty keywords at the end.
  static constexpr std::array<std::string_view, 28> keywords{
      "image",    "iconview",  "listview", "menubar",  "shape",         "video", "htmltext", "ticker",
      "document", "stream",    "audio",    "audiostream", "admanager",  "vast",  "viooh",    "dynamic",
      "playlist", "text",      "qrcode",   "screenscanner", "clock",    "weather", "keyboard", "application",
      "camera",   "slider",    "website",  "line"};
};

}  // namespace oblanto

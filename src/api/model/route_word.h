#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

// The words of the local API: the first path component, matched without regard to case.
enum class RouteWord {
  play,
  stop,
  resume,
  pause,
  skip,
  next,
  previous,
  prev,
  skipto,
  videoskip,
  sync,
  syncoff,
  syncon,
  scheduler,
  setstate,
  sleep,
  volume,
  setvolume,
  getvolume,
  volumeup,
  volumedown,
  notification,
  rotate,
  opacity,
  getopacity,
  debug,
  usbcall,
  savearrangement,
  getmenuinformation,
  geticon,
  flingo,
  getflingocontainer,
  control,
  clearflingo,
  identifyscreen,
  flingoblur,
  flingobackground,
  flingosound,
  getmedia,
  flingoselection,
  listflingotargets,
};

// Who may call a word: integrators (with the token), peer players, or both (play).
enum class RouteCallers { integrator, peer, integratorOrPeer };

// None for a word with anything but letters, or not in the table.
std::optional<RouteWord> routeWordFrom(std::string_view word);
std::string_view toString(RouteWord word);
// The word whose handler an alias calls (next -> skip, prev -> previous, setvolume -> volume).
RouteWord handlerOf(RouteWord word);
RouteCallers callersOf(RouteWord word);

}  // namespace oblanto

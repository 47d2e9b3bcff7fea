/*
 * Maps the text of a route word to its RouteWord and back through one table, and sorts the words
 * by handler and by permitted caller. routeWordFrom keeps aliases as they are; handlerOf folds
 * them separately, so the word as requested stays available until then.
 */
#include "api/model/route_word.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace oblanto {
namespace {

using W = RouteWord;
// Texts must be in lower case, since lookups compare them with a lower-cased word. The array size
// has to grow with the list: too small a size does not compile, and too large a one leaves empty
// entries that carry the enum's zero value.
constexpr std::array<std::pair<W, std::string_view>, 41> kWords{{
    {W::play, "play"},
    {W::stop, "stop"},
    {W::resume, "resume"},
    {W::pause, "pause"},
    {W::skip, "skip"},
    {W::next, "next"},
    {W::previous, "previous"},
    {W::prev, "prev"},
    {W::skipto, "skipto"},
    {W::videoskip, "videoskip"},
    {W::sync, "sync"},
    {W::syncoff, "syncoff"},
    {W::syncon, "syncon"},
    {W::scheduler, "scheduler"},
    {W::setstate, "setstate"},
    {W::sleep, "sleep"},
    {W::volume, "volume"},
    {W::setvolume, "setvolume"},
    {W::getvolume, "getvolume"},
    {W::volumeup, "volumeup"},
    {W::volumedown, "volumedown"},
    {W::notification, "notification"},
    {W::rotate, "rotate"},
    {W::opacity, "opacity"},
    {W::getopacity, "getopacity"},
    {W::debug, "debug"},
    {W::usbcall, "usbcall"},
    {W::savearrangement, "savearrangement"},
    {W::getmenuinformation, "getmenuinformation"},
    {W::geticon, "geticon"},
    {W::flingo, "flingo"},
    {W::getflingocontainer, "getflingocontainer"},
    {W::control, "control"},
    {W::clearflingo, "clearflingo"},
    {W::identifyscreen, "identifyscreen"},
    {W::flingoblur, "flingoblur"},
    {W::flingobackground, "flingobackground"},
    {W::flingosound, "flingosound"},
    {W::getmedia, "getmedia"},
    {W::flingoselection, "flingoselection"},
    {W::listflingotargets, "listflingotargets"},
}};

// An empty word fails as well, which covers a path such as "/".
bool lettersOnly(std::string_view word) {
  for (char c : word)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return !word.empty();
}

}  // namespace

// Any letter case matches, so "SetState" finds setstate, while a word with a digit, "%" or "-" is
// turned down before the table is searched.
std::optional<RouteWord> routeWordFrom(std::string_view word) {
  if (!lettersOnly(word)) return std::nullopt;
  const std::string lower = lowerAscii(word);
  for (const auto& [w, text] : kWords)
    if (text == lower) return w;
  return std::nullopt;
}

// A value that is not in the table gives empty text.
std::string_view toString(RouteWord word) {
  for (const auto& [w, text] : kWords)
    if (w == word) return text;
  return {};
}

// Words outside these three aliases are their own handler; volumeup, for one, is not folded into
// volume.
RouteWord handlerOf(RouteWord word) {
  switch (word) {
    case W::next: return W::skip;
    case W::prev: return W::previous;
    case W::setvolume: return W::volume;
    default: return word;
  }
}

// A word not named here falls to integrator, so a new word meant for peers must be added to the
// list. play is the one word open to both kinds of caller.
RouteCallers callersOf(RouteWord word) {
  switch (word) {
    case W::play: return RouteCallers::integratorOrPeer;
    case W::getmenuinformation:
    case W::geticon:
    case W::flingo:
    case W::getflingocontainer:
    case W::control:
    case W::clearflingo:
    case W::identifyscreen:
    case W::flingoblur:
    case W::flingobackground:
    case W::flingosound:
    case W::getmedia:
    case W::flingoselection:
    case W::listflingotargets: return RouteCallers::peer;
    default: return RouteCallers::integrator;
  }
}

}  // namespace oblanto

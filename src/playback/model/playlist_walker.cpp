/*
 * Decides which channel, program or slide plays first, next or previously in a playlist tree.
 * Resolving turns any playable node into a starting point; stepping then moves among siblings and,
 * past the end, wraps or climbs to the next program. Both rest on a cached child order per node,
 * which is shuffled for random nodes. Peeking runs the same steps on a copy, so looking ahead
 * leaves the real order untouched.
 */
#include "playback/model/playlist_walker.h"

#include <numeric>
#include <random>

namespace oblanto {

RandomBelow systemRandom() {
  // The engine is held by shared_ptr so that copies of the callable continue one sequence instead
  // of repeating each other's numbers.
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  // Gives an index from 0 to n - 1. n must be at least 1, since 0 - 1 would wrap to the largest
  // size.
  return [engine](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(*engine); };
}

PlaylistWalker::PlaylistWalker(RandomBelow random) : random_(random ? std::move(random) : systemRandom()) {}

bool PlaylistWalker::playable(const PlayNode& node, TimePoint now) {
  return node.mode() != PlaybackType::nostart && node.isValid(now);
}

const std::vector<std::size_t>& PlaylistWalker::indexOrder(const PlayNode& node) {
  // The cache is keyed by the node's address, so the tree must outlive the walker's use of it.
  auto& order = orders_[&node];
  // A new entry is empty and so gets built here; once the size matches, the order is kept, which
  // lets forward and backward steps agree on it.
  if (order.size() != node.childCount()) {
    order.resize(node.childCount());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (node.leading() && node.random()) reshuffle(node);
  }
  return order;
}

void PlaylistWalker::reshuffle(const PlayNode& node) {
  auto& order = orders_[&node];
  order.resize(node.childCount());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A Fisher-Yates shuffle from the back: with three children it asks for a number below 3, then
  // below 2. Draws of 0 and 0 turn 0,1,2 into 2,1,0 and then 1,2,0.
  for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random_(i)]);
}

std::vector<const PlayNode*> PlaylistWalker::order(const PlayNode& node) {
  std::vector<const PlayNode*> out;
  for (std::size_t i : indexOrder(node)) out.push_back(node.child(i));
  return out;
}

const PlayNode* PlaylistWalker::firstChild(const PlayNode& node, TimePoint now) {
  // Entering a leading random node from the front starts a new round with a fresh order. This must
  // come before indexOrder, which then finds a matching size and does not shuffle again.
  if (node.leading() && node.random()) reshuffle(node);
  for (std::size_t i : indexOrder(node)) {
    const PlayNode* c = node.child(i);
    if (c != nullptr && playable(*c, now)) return c;
  }
  return nullptr;
}

const PlayNode* PlaylistWalker::lastChild(const PlayNode& node, TimePoint now) {
  // Keeps the current order, so walking back into a node follows the order it was last played in.
  const auto& order = indexOrder(node);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const PlayNode* c = node.child(*it);
    if (c != nullptr && playable(*c, now)) return c;
  }
  return nullptr;
}

// Steps through the parent's order by +1 or -1, skips children that may not play now and stops at
// either end. The child itself need not be playable any more; only its position counts.
const PlayNode* PlaylistWalker::following(const PlayNode& child, TimePoint now, int direction) {
  const PlayNode* parent = child.parent();
  if (parent == nullptr) return nullptr;
  const auto& order = indexOrder(*parent);
  long position = -1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (parent->child(order[k]) == &child) position = static_cast<long>(k);
  }
  if (position < 0) return nullptr;
  // The signed counter can reach -1 on the way back, which ends the loop.
  for (long k = position + direction; k >= 0 && k < static_cast<long>(order.size()); k += direction) {
    const PlayNode* c = parent->child(order[static_cast<std::size_t>(k)]);
    if (c != nullptr && playable(*c, now)) return c;
  }
  return nullptr;
}

// The error text is written only on failure and may be null. The start node must be valid now, but
// its nostart mode is not checked, so such a node can still be started directly, while automatic
// choices skip it.
std::optional<WalkStart> PlaylistWalker::resolve(const PlayNode& node, TimePoint now, std::string* error) {
  auto fail = [&](const char* text) -> std::optional<WalkStart> {
    if (error != nullptr) *error = text;
    return std::nullopt;
  };
  const auto level = node.type();
  if (!level || *level == PlaylistLevel::content) return fail("not a playable level");
  if (!node.isValid(now)) return fail("not valid now");
  WalkStart start;
  switch (*level) {
    case PlaylistLevel::root: {
      // Only the first playable channel is tried; if it has no playable program, the check at the
      // end reports that.
      const PlayNode* channel = firstChild(node, now);
      if (channel == nullptr) return fail("no valid channel");
      start.program = firstChild(*channel, now);
      break;
    }
    case PlaylistLevel::channel:
      start.program = firstChild(node, now);
      break;
    case PlaylistLevel::program:
      start.program = &node;
      break;
    case PlaylistLevel::timeline: {
      start.program = node.parent();
      if (start.program == nullptr) return fail("timeline without program");
      for (Timeline layer : {Timeline::main, Timeline::foreground, Timeline::background}) {
        if (start.program->sibling(layer) == &node) start.layer = layer;
      }
      if (!start.layer) return fail("timeline is no layer of its program");
      // May be null when no slide can play now; the program and layer still make a valid start.
      start.slide = firstChild(node, now);
      break;
    }
    case PlaylistLevel::slide: {
      start.program = node.parent() != nullptr ? node.parent()->parent() : nullptr;
      start.layer = timelineOf(node);
      if (start.program == nullptr || !start.layer) return fail("slide has no timeline");
      start.slide = &node;
      break;
    }
    case PlaylistLevel::content:
      break;
  }
  if (start.program == nullptr) return fail("no valid program");
  return start;
}

// Finds the program to play after this one in the given direction. Siblings come first, then the
// other channels if the scope is the root, then a wrap-around unless stopAtEnd forbids it. A
// program without a channel repeats itself.
const PlayNode* PlaylistWalker::programStep(const PlayNode& program, PlaylistLevel scope, bool stopAtEnd,
                                            TimePoint now, int direction) {
  auto edge = [&](const PlayNode& parent) {
    return direction > 0 ? firstChild(parent, now) : lastChild(parent, now);
  };
  if (const PlayNode* sibling = following(program, now, direction)) return sibling;
  const PlayNode* channel = program.parent();
  if (channel == nullptr) return stopAtEnd ? nullptr : &program;
  if (scope == PlaylistLevel::root && channel->parent() != nullptr) {
    for (const PlayNode* c = following(*channel, now, direction); c != nullptr; c = following(*c, now, direction)) {
      // A channel without a playable program is passed over rather than ending the search.
      if (const PlayNode* p = edge(*c)) return p;
    }
    if (stopAtEnd) return nullptr;
    // Wrap around the root: from the first (or last) channel on.
    const PlayNode* root = channel->parent();
    // The wrap covers the starting channel too, so with a single channel its first program follows
    // its last.
    for (const PlayNode* c = direction > 0 ? firstChild(*root, now) : lastChild(*root, now); c != nullptr;
         c = following(*c, now, direction)) {
      if (const PlayNode* p = edge(*c)) return p;
    }
    return nullptr;
  }
  if (stopAtEnd) return nullptr;
  // With a narrower scope the wrap stays inside the channel.
  return edge(*channel);
}

// Returns one of two shapes: a slide with no program, or a program with no slide, which then
// starts as a whole. No value means playback ends here.
std::optional<WalkStep> PlaylistWalker::next(const PlayNode& slide, Timeline layer, PlaylistLevel scope,
                                             bool stopAtEnd, TimePoint now) {
  const PlayNode* timeline = slide.parent();
  if (timeline == nullptr) return std::nullopt;
  if (const PlayNode* n = following(slide, now, +1)) return WalkStep{n, nullptr, false};
  // Side layers loop on their own; only the main timeline may move the program on, and not when it
  // is set to loop or the scope's raw value is at or below that of a program.
  const bool wrapsInPlace = layer != Timeline::main || timeline->mode() == PlaybackType::loop ||
                            rawValue(scope) <= rawValue(PlaylistLevel::program);
  if (wrapsInPlace) {
    if (stopAtEnd) return std::nullopt;
    // firstChild reshuffles a leading random timeline, so each round gets a new order. The flag
    // marks a new round of the main timeline.
    return WalkStep{firstChild(*timeline, now), nullptr, layer == Timeline::main};
  }
  const PlayNode* program = timeline->parent();
  if (program == nullptr) return std::nullopt;
  const PlayNode* nextProgram = programStep(*program, scope, stopAtEnd, now, +1);
  if (nextProgram == nullptr) return std::nullopt;
  return WalkStep{nullptr, nextProgram, false};
}

const PlayNode* PlaylistWalker::peekNext(const PlayNode& slide, Timeline layer, PlaylistLevel scope,
                                         TimePoint now) const {
  // The copy takes along the cached orders, so the probe sees the same order as the real walk
  // while its reshuffles stay its own.
  PlaylistWalker probe(*this);
  bool drew = false;
  // Any draw means the real walk would choose by chance, so the result cannot be foretold. A
  // random node with a single child needs no draw and stays predictable.
  probe.random_ = [&drew](std::size_t) {
    drew = true;
    return std::size_t{0};
  };
  const auto step = probe.next(slide, layer, scope, false, now);
  if (!step) return nullptr;
  const PlayNode* shown = step->slide;
  if (step->program != nullptr) {
    // A new program starts whole; its main timeline's first slide is the one known ahead.
    if (layer != Timeline::main) return nullptr;
    const PlayNode* timeline = step->program->sibling(Timeline::main);
    shown = timeline != nullptr ? probe.firstChild(*timeline, now) : nullptr;
  }
  // Checked last because either the step or the lookup of the new program's first slide may have
  // drawn.
  return drew ? nullptr : shown;
}

// Like peekNext, but the result names the step for others to follow: a slide with its loop flag,
// or a program by its own sync id if it has one.
std::optional<PeekedStep> PlaylistWalker::peekStep(const PlayNode& slide, Timeline layer, PlaylistLevel scope,
                                                   TimePoint now) const {
  PlaylistWalker probe(*this);
  bool drew = false;
  probe.random_ = [&drew](std::size_t) {
    drew = true;
    return std::size_t{0};
  };
  const auto step = probe.next(slide, layer, scope, false, now);
  if (!step || drew) return std::nullopt;
  if (step->program == nullptr) return PeekedStep{step->slide, step->mainLoop};
  if (!step->program->syncId().empty()) return PeekedStep{step->program, false};
  // A program without a sync id of its own is named by the first slide of its main timeline.
  const PlayNode* timeline = step->program->sibling(Timeline::main);
  const PlayNode* first = timeline != nullptr ? probe.firstChild(*timeline, now) : nullptr;
  // The lookup of the first slide can draw as well, so the earlier check is not enough.
  if (drew || first == nullptr) return std::nullopt;
  return PeekedStep{first, false};
}

// Mirrors next() for the main timeline, but fills in the slide as well when it changes program:
// going back from the first slide of the second program lands on the last playable slide of the
// first, not on its beginning.
std::optional<WalkStep> PlaylistWalker::previous(const PlayNode& slide, PlaylistLevel scope, bool stopAtEnd,
                                                 TimePoint now) {
  const PlayNode* timeline = slide.parent();
  if (timeline == nullptr) return std::nullopt;
  if (const PlayNode* p = following(slide, now, -1)) return WalkStep{p, nullptr, false};
  if (rawValue(scope) <= rawValue(PlaylistLevel::program) || timeline->mode() == PlaybackType::loop) {
    if (stopAtEnd) return std::nullopt;
    return WalkStep{lastChild(*timeline, now), nullptr, false};
  }
  const PlayNode* program = timeline->parent();
  if (program == nullptr) return std::nullopt;
  const PlayNode* previousProgram = programStep(*program, scope, stopAtEnd, now, -1);
  if (previousProgram == nullptr) return std::nullopt;
  const PlayNode* mainTimeline = previousProgram->sibling(Timeline::main);
  // The slide is null when that program has no main timeline or nothing in it can play now.
  return WalkStep{mainTimeline != nullptr ? lastChild(*mainTimeline, now) : nullptr, previousProgram, false};
}

}  // namespace oblanto

#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "playback/model/play_node.h"
#include "playback/model/random_source.h"

namespace oblanto {

// Where playing a node starts: the program, and for a timeline or slide the layer and slide.
struct WalkStart {
  const PlayNode* program = nullptr;
  std::optional<Timeline> layer;
  const PlayNode* slide = nullptr;
};

// One step of the walk from a slide.
struct WalkStep {
  const PlayNode* slide = nullptr;    // the slide to show on the stepping layer (may be none)
  const PlayNode* program = nullptr;  // set when the step moves to another program, which starts whole
  bool mainLoop = false;              // the main timeline wrapped around
};

// What the natural step from a slide will show, worked out ahead.
struct PeekedStep {
  const PlayNode* element = nullptr;  // the slide, or the program the step moves to
  bool mainLoop = false;              // the main timeline wraps around
};

// The walk over programs, timelines and slides. A node whose timing is leading and random plays
// its children in a random order, drawn anew each time the node starts or wraps; the tree itself
// is never changed. Nodes that are not valid now or are "nostart" are skipped by the walk.
class PlaylistWalker {
 public:
  explicit PlaylistWalker(RandomBelow random = {});

  // The first playable child, drawing a new order for a random node.
  const PlayNode* firstChild(const PlayNode& node, TimePoint now);
  const PlayNode* lastChild(const PlayNode& node, TimePoint now);
  // The children in the current walk order.
  std::vector<const PlayNode*> order(const PlayNode& node);

  // Resolves a node to play by its own level. Fails for content, unknown levels, and for a
  // timeline or slide that is no layer of its program (`error` names the reason).
  std::optional<WalkStart> resolve(const PlayNode& node, TimePoint now, std::string* error = nullptr);

  // The natural or manual step forward from `slide` on `layer`, climbing up to `scope` at the end
  // of its timeline; none when nothing follows (stopAtEnd at the end of the scope).
  std::optional<WalkStep> next(const PlayNode& slide, Timeline layer, PlaylistLevel scope, bool stopAtEnd,
                               TimePoint now);
  // The slide `layer` shows after `slide` when the natural step comes, worked out without changing
  // the walk: none when nothing follows, when the step would draw a new random order, or when it
  // starts another program on a side layer. For preparing the next slide ahead of its change.
  const PlayNode* peekNext(const PlayNode& slide, Timeline layer, PlaylistLevel scope, TimePoint now) const;
  // The element the natural step from `slide` on `layer` plays, with its wrap flag; none when
  // nothing follows or the step would draw a new random order (what follows is not known yet).
  std::optional<PeekedStep> peekStep(const PlayNode& slide, Timeline layer, PlaylistLevel scope, TimePoint now) const;
  // The step back from the main layer's slide.
  std::optional<WalkStep> previous(const PlayNode& slide, PlaylistLevel scope, bool stopAtEnd, TimePoint now);

  // Forgets the random orders (the tree is about to be replaced).
  void reset() { orders_.clear(); }

  static bool playable(const PlayNode& node, TimePoint now);

 private:
  const std::vector<std::size_t>& indexOrder(const PlayNode& node);
  void reshuffle(const PlayNode& node);
  const PlayNode* following(const PlayNode& child, TimePoint now, int direction);
  const PlayNode* programStep(const PlayNode& program, PlaylistLevel scope, bool stopAtEnd, TimePoint now,
                              int direction);

  RandomBelow random_;
  std::unordered_map<const PlayNode*, std::vector<std::size_t>> orders_;
};

}  // namespace oblanto

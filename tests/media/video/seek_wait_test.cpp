#include "media/video/seek_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oblanto {
namespace {

// Which frame ends a seek's wait: one near its target, and after a seek forward the first past
// it, which is where the seek lands when a loaded machine leaves out its first frames. Frames
// from before the seek never end it.
TEST(SeekWait, TheSeeksFirstFrameEndsTheWaitAndNoFrameFromBeforeIt) {
  struct Case {
    std::string name;
    qint64 from, target;
    std::vector<qint64> shown;  // stream times, in the order the frames come
    bool landed;
  };
  const std::vector<Case> cases{
      {"forward, its frame", 2000, 8000, {2016, 8000}, true},
      {"forward, its first frames left out", 2000, 8000, {2016, 2033, 8150}, true},
      {"forward, only frames from before", 2000, 8000, {2016, 2033, 2050}, false},
      {"backward, its frame", 5000, 1000, {5016, 1000}, true},
      {"backward, frames from before lie past its target", 5000, 1000, {5016, 5033, 1250}, false},
      {"a step of a few frames forward is no seek forward", 2000, 2050, {2200}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeekWait wait;
    wait.started(c.target, c.from);
    for (qint64 ms : c.shown) wait.shown(ms);
    EXPECT_EQ(!wait.awaited(), c.landed);
    EXPECT_EQ(wait.median().has_value(), c.landed);
  }
}

}  // namespace
}  // namespace oblanto

/*
 * Plays the display server for tests: a list of displays in memory answers the queries, and each
 * change asked for is written to a call log. Modes, origins and mirrors go through a
 * configuration, which logs the request at once but changes the displays at commit; rotation takes
 * effect directly. Switches make the listing, the start of a configuration or its commit fail.
 * Tests compare the log for order and the displays for the result.
 */
#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include "platform/display/display_backend.h"

namespace oblanto::testing {

// Displays as a test sets them up; a configuration records what it was asked and applies it at
// commit, unless told to refuse.
struct FakeDisplayBackend : DisplayBackend {
  struct Display {
    DisplayId id = 0;
    std::string connector;
    std::string edid;
    std::vector<DisplayMode> modes;
    // Empty means the display has no current mode. A set index must be inside modes, as
    // currentMode uses it unchecked; a display without modes needs this reset.
    std::optional<size_t> current = 0;  // index into modes
    DisplayFrame frame;
    double rotation = 0;
    bool canRotate = true;
    DisplayId mirrors = 0;
    bool inMirrorSet = false;
    std::pair<double, double> mm{600, 340};
  };
  std::vector<Display> displays;
  DisplayId main = 0;
  bool refuseBegin = false, refuseCommit = false;
  std::optional<std::string> listingFailure;
  std::vector<std::string> calls;

  // The pointer leads into the displays vector, so it is good only until a test adds or removes a
  // display.
  Display* find(DisplayId id) {
    for (auto& d : displays)
      if (d.id == id) return &d;
    return nullptr;
  }
  // A failure text comes along with the displays, not in their place, so a caller can be tested
  // for using a partial listing.
  DisplayListing listOnlineDisplays() override {
    DisplayListing listing{{}, listingFailure};
    for (const auto& d : displays) listing.displays.push_back(d.id);
    return listing;
  }
  std::optional<DisplayMode> currentMode(DisplayId id) override {
    auto* d = find(id);
    if (!d || !d->current) return std::nullopt;
    return d->modes[*d->current];
  }
  std::optional<std::vector<DisplayMode>> modes(DisplayId id) override {
    auto* d = find(id);
    if (!d) return std::nullopt;
    return d->modes;
  }
  // With main left at 0 the first display counts as the main one; with no displays the answer is
  // 0.
  DisplayId mainDisplay() override { return main != 0 ? main : (displays.empty() ? 0 : displays.front().id); }
  DisplayId mirrorsDisplay(DisplayId id) override { return find(id) ? find(id)->mirrors : 0; }
  bool inMirrorSet(DisplayId id) override { return find(id) && find(id)->inMirrorSet; }
  double rotation(DisplayId id) override { return find(id) ? find(id)->rotation : 0; }
  // The call is logged before the check, so a refused rotation shows in the log too. A missing log
  // entry means the rotation was not asked for.
  std::optional<std::string> rotate(DisplayId id, int degrees) override {
    auto* d = find(id);
    calls.push_back("rotate " + std::to_string(id) + " " + std::to_string(degrees));
    if (!d || !d->canRotate)
      return "\nThe display does not support changing orientation: " + (d ? d->connector : std::string("?")) +
             " [ID: " + std::to_string(id) + "]";
    d->rotation = degrees;
    return std::nullopt;
  }
  std::pair<double, double> physicalSize(DisplayId id) override {
    return find(id) ? find(id)->mm : std::pair<double, double>{};
  }
  std::string edid(DisplayId id) override { return find(id) ? find(id)->edid : ""; }
  std::string connector(DisplayId id) override { return find(id) ? find(id)->connector : ""; }
  std::optional<DisplayFrame> frame(DisplayId id) override {
    if (auto* d = find(id)) return d->frame;
    return std::nullopt;
  }

  struct Configuration : DisplayConfiguration {
    FakeDisplayBackend& backend;
    std::vector<std::function<void()>> changes;
    explicit Configuration(FakeDisplayBackend& b) : backend(b) {}
    // The log cuts the refresh rate to whole hertz: 59.94 appears as "@59". The change itself
    // copies id and mode, since the caller's mode may be gone by commit.
    bool setMode(DisplayId id, const DisplayMode& mode) override {
      backend.calls.push_back("mode " + std::to_string(id) + " " + std::to_string(mode.width) + "x" +
                              std::to_string(mode.height) + "@" + std::to_string(static_cast<int>(mode.refreshRate)));
      changes.push_back([this, id, mode] {
        auto* d = backend.find(id);
        // The handle decides, not the size, so two modes of 1920x1080 stay distinct. An unknown
        // handle changes nothing. The frame takes the mode's width and height, not its pixel size.
        for (size_t i = 0; d && i < d->modes.size(); ++i)
          if (d->modes[i].handle == mode.handle) {
            d->current = i;
            d->frame.width = static_cast<double>(mode.width);
            d->frame.height = static_cast<double>(mode.height);
          }
      });
      return true;
    }
    bool setOrigin(DisplayId id, int x, int y) override {
      backend.calls.push_back("origin " + std::to_string(id) + " " + std::to_string(x) + "," + std::to_string(y));
      changes.push_back([this, id, x, y] {
        if (auto* d = backend.find(id)) d->frame.x = x, d->frame.y = y;
      });
      return true;
    }
    bool setMirror(DisplayId id, DisplayId of) override {
      backend.calls.push_back("mirror " + std::to_string(id) + " " + std::to_string(of));
      changes.push_back([this, id, of] {
        if (auto* d = backend.find(id)) d->mirrors = of;
      });
      return true;
    }
    // A refused commit leaves the displays as they were and logs no "commit", though the requests
    // before it are already in the log.
    bool commit() override {
      if (backend.refuseCommit) return false;
      for (auto& change : changes) change();
      backend.calls.push_back("commit");
      return true;
    }
  };
  std::unique_ptr<DisplayConfiguration> beginConfiguration() override {
    if (refuseBegin) return nullptr;
    return std::make_unique<Configuration>(*this);
  }
};

// A pixel size left at 0 takes the plain size: mode(1920, 1080, 60, 1) has 1920x1080 pixels, while
// a scaled mode names both.
inline DisplayMode mode(std::int64_t w, std::int64_t h, double hz, std::uint64_t handle, std::int64_t pw = 0,
                        std::int64_t ph = 0) {
  return {w, h, pw ? pw : w, ph ? ph : h, hz, handle};
}

}  // namespace oblanto::testing

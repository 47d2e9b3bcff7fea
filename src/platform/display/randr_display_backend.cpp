/*
 * Reads and changes the X server's displays through RandR. Nearly every query takes the mutex,
 * reads a fresh snapshot of outputs, CRTCs and modes, answers from it and frees it, so no display
 * state is cached between calls. Changes go the same way: a copy of the snapshot is edited, either
 * by a configuration's commit or by a rotation, and the old and new copies are handed to one
 * routine that moves the server from one to the other. The connection is the only lasting
 * resource, and a null one means that there are no displays.
 */
#include "platform/display/randr_display_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "base/logging/log.h"

namespace oblanto {
namespace {

// Xlib's error handler is process-wide, so the count is a global. While countError is installed,
// an X error is counted here instead of reaching Xlib's default handler, which ends the process.
std::atomic<int> gXErrors{0};
int countError(Display*, XErrorEvent*) {
  ++gXErrors;
  return 0;
}

// Pixel clock divided by the pixels of one pass: 148500000 / (2200 * 1125) is 60 Hz. Interlaced
// modes draw half the lines in a pass, double-scanned ones draw each line twice. A mode with zero
// totals yields 0 rather than a division by zero.
double refreshOf(const XRRModeInfo& mode) {
  double lines = mode.vTotal;
  if (mode.modeFlags & RR_DoubleScan) lines *= 2;
  if (mode.modeFlags & RR_Interlace) lines /= 2;
  if (mode.hTotal == 0 || lines == 0) return 0;
  return static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * lines);
}

// Clockwise degrees, as the display tasks count them, and RandR's counter-clockwise rotations.
Rotation rotationFor(int degrees) {
  // The double modulo brings negative angles into range: -90 becomes 270. Angles that are no
  // multiple of 90 end in the default, so rotate() has to turn them down itself.
  switch (((degrees % 360) + 360) % 360) {
    case 90: return RR_Rotate_270;
    case 180: return RR_Rotate_180;
    case 270: return RR_Rotate_90;
    default: return RR_Rotate_0;
  }
}
double degreesOf(Rotation rotation) {
  // The low four bits hold the rotation; the mask drops the reflection bits above them.
  switch (rotation & 0xf) {
    case RR_Rotate_90: return 270;
    case RR_Rotate_180: return 180;
    case RR_Rotate_270: return 90;
    default: return 0;
  }
}
bool sideways(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

}  // namespace

// One reading of the server, which the other methods answer from or edit as a plan. Copying it
// copies the `resources` pointer too, so just one copy may free it; planned copies set theirs to
// null.
struct RandrDisplayBackend::Snapshot {
  struct Output {
    DisplayId id = 0;
    std::string name;
    RRCrtc crtc = 0;
    std::vector<RRCrtc> possibleCrtcs;
    std::vector<RRMode> modes;
    double mmWidth = 0, mmHeight = 0;
  };
  struct Crtc {
    RRCrtc id = 0;
    int x = 0, y = 0;
    RRMode mode = 0;
    Rotation rotation = RR_Rotate_0;
    Rotation rotations = RR_Rotate_0;
    std::vector<RROutput> outputs;
  };
  std::vector<Output> online;  // connected outputs with a CRTC, in the server's order
  std::map<RRCrtc, Crtc> crtcs;
  std::map<RRMode, XRRModeInfo> modes;
  std::map<RRMode, std::string> modeNames;
  RROutput primary = 0;
  XRRScreenResources* resources = nullptr;  // kept for the configuration calls
  std::optional<std::string> failure;       // what could not be read

  // The pointer leads into `online` and holds only while that vector is left alone.
  const Output* output(DisplayId id) const {
    for (const auto& o : online)
      if (o.id == id) return &o;
    return nullptr;
  }
  // The mode's size is stored unrotated, so a quarter turn swaps it: 1920 by 1080 turned by 90
  // degrees shows as 1080 by 1920. None when the output is not online or its mode is not in the
  // server's list.
  std::optional<DisplayFrame> frame(DisplayId id) const {
    const auto* o = output(id);
    if (o == nullptr) return std::nullopt;
    const auto crtc = crtcs.find(o->crtc);
    const auto mode = crtc == crtcs.end() ? modes.end() : modes.find(crtc->second.mode);
    if (mode == modes.end()) return std::nullopt;
    double w = mode->second.width, h = mode->second.height;
    if (sideways(crtc->second.rotation)) std::swap(w, h);
    return DisplayFrame{static_cast<double>(crtc->second.x), static_cast<double>(crtc->second.y), w, h};
  }
  // Throws for an id that is not in `modes`, so callers check first. Points and pixels are the
  // same here, and the handle is the RandR mode id that commit() looks up again.
  DisplayMode modeOf(RRMode id) const {
    const auto& m = modes.at(id);
    return {m.width, m.height, m.width, m.height, refreshOf(m), id};
  }
};

RandrDisplayBackend::RandrDisplayBackend() {
  display_ = XOpenDisplay(nullptr);
  int event = 0, error = 0;
  // A server without RandR is treated like no server: display_ goes back to null, the one state
  // the other methods test for.
  if (display_ != nullptr && !XRRQueryExtension(display_, &event, &error)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
  if (display_ == nullptr) LOG_INFO("no X server with RandR: the displays cannot be configured");
}

RandrDisplayBackend::~RandrDisplayBackend() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// The caller holds mutex_ and must free `resources`, which SnapshotGuard does. Without a
// connection the snapshot is empty and no failure is set.
RandrDisplayBackend::Snapshot RandrDisplayBackend::read() {
  Snapshot s;
  if (display_ == nullptr) return s;
  const Window root = DefaultRootWindow(display_);
  // The "Current" call returns what the server already knows; it does not make it probe the
  // outputs again, which can be slow.
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(display_, root);
  if (res == nullptr) {
    s.failure = "the X server gave no screen resources";
    return s;
  }
  s.resources = res;
  s.primary = XRRGetOutputPrimary(display_, root);
  for (int i = 0; i < res->nmode; ++i) {
    s.modes[res->modes[i].id] = res->modes[i];
    s.modeNames[res->modes[i].id] = res->modes[i].name ? res->modes[i].name : "";
  }
  // CRTCs come before outputs, because whether an output is online is decided by looking up its
  // CRTC's mode.
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(display_, res, res->crtcs[i]);
    if (info == nullptr) continue;
    Snapshot::Crtc crtc{res->crtcs[i],
                        info->x,
                        info->y,
                        info->mode,
                        info->rotation,
                        info->rotations,
                        std::vector<RROutput>(info->outputs, info->outputs + info->noutput)};
    s.crtcs[crtc.id] = crtc;
    XRRFreeCrtcInfo(info);
  }
  // The limit counts online outputs, so disconnected ones do not use up the 16 places.
  for (int i = 0; i < res->noutput && s.online.size() < 16; ++i) {
    XRROutputInfo* info = XRRGetOutputInfo(display_, res, res->outputs[i]);
    if (info == nullptr) {
      // An unreadable output does not end the listing; the others are still collected, and the
      // text names the last one that failed.
      s.failure = "output " + std::to_string(res->outputs[i]) + " could not be read";
      continue;
    }
    // An output is online while it drives an active CRTC; one switched off is missing.
    if (info->crtc != 0 && s.crtcs.count(info->crtc) && s.crtcs[info->crtc].mode != 0) {
      Snapshot::Output o;
      o.id = static_cast<DisplayId>(res->outputs[i]);
      o.name = std::string(info->name, static_cast<size_t>(info->nameLen));
      o.crtc = info->crtc;
      o.possibleCrtcs.assign(info->crtcs, info->crtcs + info->ncrtc);
      o.modes.assign(info->modes, info->modes + info->nmode);
      o.mmWidth = static_cast<double>(info->mm_width);
      o.mmHeight = static_cast<double>(info->mm_height);
      s.online.push_back(std::move(o));
    }
    XRRFreeOutputInfo(info);
  }
  return s;
}

namespace {
// The screen resources of a snapshot are freed with it.
struct SnapshotGuard {
  // A reference, so the guard is declared after its snapshot and destroyed before it.
  RandrDisplayBackend::Snapshot& s;
  ~SnapshotGuard() {
    if (s.resources != nullptr) XRRFreeScreenResources(s.resources);
    s.resources = nullptr;
  }
};
}  // namespace

DisplayListing RandrDisplayBackend::listOnlineDisplays() {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  DisplayListing listing{{}, s.failure};
  for (const auto& o : s.online) listing.displays.push_back(o.id);
  return listing;
}

std::optional<DisplayMode> RandrDisplayBackend::currentMode(DisplayId display) {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  const auto* o = s.output(display);
  if (o == nullptr) return std::nullopt;
  const auto& crtc = s.crtcs[o->crtc];
  if (!s.modes.count(crtc.mode)) return std::nullopt;
  return s.modeOf(crtc.mode);
}

std::optional<std::vector<DisplayMode>> RandrDisplayBackend::modes(DisplayId display) {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  const auto* o = s.output(display);
  if (o == nullptr) return std::nullopt;
  std::vector<DisplayMode> list;
  for (RRMode id : o->modes)
    if (s.modes.count(id)) list.push_back(s.modeOf(id));
  return list;
}

DisplayId RandrDisplayBackend::mainDisplay() {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  // The primary output counts only while it is online; otherwise the first online display stands
  // in, and 0 means there is none.
  if (s.output(static_cast<DisplayId>(s.primary)) != nullptr) return static_cast<DisplayId>(s.primary);
  return s.online.empty() ? 0 : s.online.front().id;
}

// Returns the leading display of the set that shows the same frame, which may be the display asked
// about, or 0 when no other shares its frame. If outputs 66 and 68 show the same frame and 68 is
// primary, both get 68: mirrorsDisplay() then gives 68 for 66 and 0 for 68, and inMirrorSet() is
// true for both.
DisplayId RandrDisplayBackend::mirrorMaster(const Snapshot& s, DisplayId display) {
  const auto mine = s.frame(display);
  if (!mine) return 0;
  std::vector<DisplayId> set;
  for (const auto& o : s.online) {
    const auto other = s.frame(o.id);
    // Exact comparison works since these doubles were converted from whole numbers.
    if (other && other->x == mine->x && other->y == mine->y && other->width == mine->width &&
        other->height == mine->height)
      set.push_back(o.id);
  }
  if (set.size() < 2) return 0;
  const auto primary = static_cast<DisplayId>(s.primary);
  if (std::find(set.begin(), set.end(), primary) != set.end()) return primary;
  return set.front();
}

DisplayId RandrDisplayBackend::mirrorsDisplay(DisplayId display) {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  const DisplayId master = mirrorMaster(s, display);
  return master == display ? 0 : master;
}

bool RandrDisplayBackend::inMirrorSet(DisplayId display) {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  return mirrorMaster(s, display) != 0;
}

double RandrDisplayBackend::rotation(DisplayId display) {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  const auto* o = s.output(display);
  return o == nullptr ? 0 : degreesOf(s.crtcs[o->crtc].rotation);
}

std::pair<double, double> RandrDisplayBackend::physicalSize(DisplayId display) {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  const auto* o = s.output(display);
  return o == nullptr ? std::pair<double, double>{0, 0} : std::pair<double, double>{o->mmWidth, o->mmHeight};
}

std::string RandrDisplayBackend::edid(DisplayId display) {
  std::lock_guard lock(mutex_);
  if (display_ == nullptr) return {};
  // With True the atom is only looked up, not created; None means that nothing on this server has
  // defined the property.
  const Atom atom = XInternAtom(display_, RR_PROPERTY_RANDR_EDID, True);
  if (atom == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string bytes;
  // The length is counted in 32-bit units, so 256 allows up to 1024 bytes. With format 8 the item
  // count is the byte count.
  if (XRRGetOutputProperty(display_, display, atom, 0, 256, False, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
      data != nullptr && format == 8)
    bytes.assign(reinterpret_cast<const char*>(data), items);
  if (data != nullptr) XFree(data);
  return bytes;
}

std::string RandrDisplayBackend::connector(DisplayId display) {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  const auto* o = s.output(display);
  return o == nullptr ? std::string() : o->name;
}

std::optional<DisplayFrame> RandrDisplayBackend::frame(DisplayId display) {
  std::lock_guard lock(mutex_);
  auto s = read();
  SnapshotGuard guard{s};
  return s.frame(display);
}

// Moves the server from `before` to `after`; the caller holds mutex_. Both need the same CRTC ids,
// since the old state is fetched with at(), and `before` must still own its resources. `after` is
// a copy because its positions are shifted here.
bool RandrDisplayBackend::apply(const Snapshot& before, Snapshot after) {
  // The screen covers what the displays show, from 0, 0.
  int minX = INT32_MAX, minY = INT32_MAX, maxX = 0, maxY = 0;
  for (const auto& [id, crtc] : after.crtcs) {
    if (crtc.mode == 0 || crtc.outputs.empty() || !after.modes.count(crtc.mode)) continue;
    minX = std::min(minX, crtc.x);
    minY = std::min(minY, crtc.y);
  }
  // No CRTC would show anything, so the plan is refused before the server is touched.
  if (minX == INT32_MAX) return false;
  for (auto& [id, crtc] : after.crtcs) {
    if (crtc.mode == 0 || crtc.outputs.empty() || !after.modes.count(crtc.mode)) continue;
    // Shifts the whole arrangement so that its top left corner is 0, 0: displays at x -1920 and 0
    // move to 0 and 1920. CRTCs that are off keep their stored position.
    crtc.x -= minX;
    crtc.y -= minY;
    int w = static_cast<int>(after.modes[crtc.mode].width), h = static_cast<int>(after.modes[crtc.mode].height);
    if (sideways(crtc.rotation)) std::swap(w, h);
    maxX = std::max(maxX, crtc.x + w);
    maxY = std::max(maxY, crtc.y + h);
  }
  const Window root = DefaultRootWindow(display_);
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  XRRGetScreenSizeRange(display_, root, &minW, &minH, &maxW, &maxH);
  // Checked before the grab, so an arrangement too large for the server changes nothing.
  if (maxX > maxW || maxY > maxH) return false;
  maxX = std::max(maxX, minW);
  maxY = std::max(maxY, minH);
  const int screen = DefaultScreen(display_);
  // Pixels per millimetre of the present screen, used below to keep the density when the size
  // changes: 1920 pixels over 480 mm is 4, so 3840 pixels are reported as 960 mm. The max guards
  // against a reported width of 0.
  const double dpiX =
      DisplayWidth(display_, screen) / std::max(1.0, static_cast<double>(DisplayWidthMM(display_, screen)));
  const double dpiY =
      DisplayHeight(display_, screen) / std::max(1.0, static_cast<double>(DisplayHeightMM(display_, screen)));

  gXErrors = 0;
  // Errors of earlier requests arrive here, while the previous handler is still in place, and so
  // are not counted against this change.
  XSync(display_, False);
  auto* previous = XSetErrorHandler(countError);
  // Other clients' requests wait until the ungrab, so they cannot act on the half-changed
  // arrangement.
  XGrabServer(display_);
  bool ok = true;
  // CRTCs that change are switched off first, so the screen may shrink under them.
  for (const auto& [id, crtc] : after.crtcs) {
    const auto& old = before.crtcs.at(id);
    const bool same = old.x == crtc.x && old.y == crtc.y && old.mode == crtc.mode && old.rotation == crtc.rotation &&
                      old.outputs == crtc.outputs;
    if (same || old.mode == 0) continue;
    if (XRRSetCrtcConfig(display_, before.resources, id, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0) != Success)
      ok = false;
  }
  // This has to sit between the two passes: the server rejects a screen that does not contain
  // every active CRTC, so the old ones must be off already and the new ones may start only once
  // there is room.
  XRRSetScreenSize(display_, root, maxX, maxY, static_cast<int>(std::lround(maxX / dpiX)),
                   static_cast<int>(std::lround(maxY / dpiY)));
  for (auto& [id, crtc] : after.crtcs) {
    const auto& old = before.crtcs.at(id);
    const bool same = old.x == crtc.x && old.y == crtc.y && old.mode == crtc.mode && old.rotation == crtc.rotation &&
                      old.outputs == crtc.outputs;
    // Unchanged CRTCs that are running were not switched off above and keep their picture without
    // a break.
    if (same && old.mode != 0) continue;
    if (crtc.mode == 0 || crtc.outputs.empty()) continue;
    if (XRRSetCrtcConfig(display_, before.resources, id, CurrentTime, crtc.x, crtc.y, crtc.mode, crtc.rotation,
                         crtc.outputs.data(), static_cast<int>(crtc.outputs.size())) != Success)
      ok = false;
  }
  XUngrabServer(display_);
  // The screen size request has no reply, so its errors show up only after this round trip. It
  // must come before the handler is put back and the count is read.
  XSync(display_, False);
  XSetErrorHandler(previous);
  return ok && gXErrors == 0;
}

// The changes of one configuration, applied together at commit.
class RandrConfiguration final : public DisplayConfiguration {
 public:
  // Keeps a reference, so the backend must outlive the configuration.
  explicit RandrConfiguration(RandrDisplayBackend& backend) : backend_(backend) {}
  // The setters only queue and always return true; an unknown display or mode comes to light in
  // commit().
  bool setMode(DisplayId display, const DisplayMode& mode) override {
    changes_.push_back({Change::mode, display, mode, 0, 0, 0});
    return true;
  }
  bool setOrigin(DisplayId display, int x, int y) override {
    changes_.push_back({Change::origin, display, {}, x, y, 0});
    return true;
  }
  bool setMirror(DisplayId display, DisplayId of) override {
    changes_.push_back({Change::mirror, display, {}, 0, 0, of});
    return true;
  }
  bool commit() override;

 private:
  struct Change {
    enum Kind { mode, origin, mirror } kind;
    DisplayId display;
    DisplayMode newMode;
    int x, y;
    DisplayId of;
  };
  RandrDisplayBackend& backend_;
  std::vector<Change> changes_;
};

// Replays the queued changes in order on a copy of the present state, so a mirror sees a mode or
// origin set on its master earlier in the queue. A change that cannot be made is skipped and turns
// the result false, but the others are still applied.
bool RandrConfiguration::commit() {
  std::lock_guard lock(backend_.mutex_);
  auto before = backend_.read();
  SnapshotGuard guard{before};
  if (before.resources == nullptr) return false;
  RandrDisplayBackend::Snapshot after = before;
  after.resources = nullptr;
  bool ok = true;
  for (const auto& change : changes_) {
    const auto* output = after.output(change.display);
    if (output == nullptr) {
      ok = false;
      continue;
    }
    auto& crtc = after.crtcs[output->crtc];
    switch (change.kind) {
      case Change::mode:
        // Only modes this output lists itself are accepted, matched by handle; the sizes and
        // refresh rate passed in are not looked at.
        if (std::find(output->modes.begin(), output->modes.end(), change.newMode.handle) == output->modes.end()) {
          ok = false;
        } else {
          crtc.mode = static_cast<RRMode>(change.newMode.handle);
        }
        break;
      case Change::origin:
        crtc.x = change.x;
        crtc.y = change.y;
        break;
      case Change::mirror: {
        const auto master = change.of == 0 ? std::optional<DisplayFrame>() : after.frame(change.of);
        if (change.of != 0 && !master) {
          ok = false;
          break;
        }
        if (master) {
          // The same frame: a mode of the master's size, at the master's place, turned alike.
          const auto* masterOutput = after.output(change.of);
          const auto& masterCrtc = after.crtcs[masterOutput->crtc];
          const auto& masterMode = after.modes[masterCrtc.mode];
          RRMode chosen = 0;
          // Among the modes of the master's size the closest refresh rate wins: for a master at 60
          // Hz, 59.94 beats 50. The strict comparison keeps the earlier one on a tie.
          for (RRMode id : output->modes)
            if (after.modes[id].width == masterMode.width && after.modes[id].height == masterMode.height &&
                (chosen == 0 || std::fabs(refreshOf(after.modes[id]) - refreshOf(masterMode)) <
                                    std::fabs(refreshOf(after.modes[chosen]) - refreshOf(masterMode))))
              chosen = id;
          // Without a mode of the same size the frames could not match, so this CRTC's plan stays
          // as it was.
          if (chosen == 0) {
            ok = false;
            break;
          }
          crtc.mode = chosen;
          crtc.x = masterCrtc.x;
          crtc.y = masterCrtc.y;
          crtc.rotation = masterCrtc.rotation;
        } else {
          // Out of the mirror: beside the others, at the right.
          int right = 0;
          for (const auto& other : after.online) {
            if (other.id == change.display) continue;
            // Takes the right edge furthest out: others ending at 1920 and 3200 put this display
            // at 3200; with no others it goes to 0.
            if (auto f = after.frame(other.id)) right = std::max(right, static_cast<int>(f->x + f->width));
          }
          crtc.x = right;
          crtc.y = 0;
        }
        break;
      }
    }
  }
  // apply() stands first so that it runs even when a change was skipped.
  return backend_.apply(before, std::move(after)) && ok;
}

std::unique_ptr<DisplayConfiguration> RandrDisplayBackend::beginConfiguration() {
  if (display_ == nullptr) return nullptr;
  return std::make_unique<RandrConfiguration>(*this);
}

// Refuses angles that are no multiple of 90 and turns the CRTC does not offer. The turn belongs to
// the CRTC, so outputs sharing it turn together.
std::optional<std::string> RandrDisplayBackend::rotate(DisplayId display, int degrees) {
  std::lock_guard lock(mutex_);
  auto before = read();
  SnapshotGuard guard{before};
  const auto* o = before.output(display);
  if (o == nullptr) return std::string("noScreenId");
  const Rotation wanted = rotationFor(degrees);
  const auto& crtc = before.crtcs[o->crtc];
  if (degrees % 90 != 0 || (crtc.rotations & wanted) == 0)
    return "\nThe display does not support changing orientation: " + o->name + " [ID: " + std::to_string(display) + "]";
  // Already turned that way: success without a request, so the picture is not interrupted.
  if ((crtc.rotation & 0xf) == wanted) return std::nullopt;
  Snapshot after = before;
  after.resources = nullptr;
  // Replaces only the rotation bits and keeps any reflection that is set.
  after.crtcs[o->crtc].rotation = static_cast<Rotation>((crtc.rotation & ~0xf) | wanted);
  if (!apply(before, std::move(after))) return "the display server refused to turn " + o->name;
  return std::nullopt;
}

}  // namespace oblanto

#include "platform/screen_saver_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <utility>

#include "base/logging/log.h"

namespace oblanto {
namespace {

// Requests the server refuses (an extension older than the call) must not end the player through
// Xlib's default handler, which exits; the handler is swapped in only around our own requests.
int ignoreError(Display*, XErrorEvent* error) {
  LOG_WARNING("X server refused a screen-saver request (error {}, request {}.{})", int(error->error_code),
              int(error->request_code), int(error->minor_code));
  return 0;
}

class ErrorGuard {
 public:
  explicit ErrorGuard(Display* display) : display_(display), previous_(XSetErrorHandler(ignoreError)) {}
  ~ErrorGuard() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }

 private:
  Display* display_;
  XErrorHandler previous_;
};

}  // namespace

struct X11ScreenSaver::Connection {
  Display* display = nullptr;
  bool saverExtension = false;
  bool dpmsExtension = false;
  bool reported = false;

  ~Connection() {
    if (display) XCloseDisplay(display);
  }
};

// The connection is made here, at the start, where the player waits for the graphics driver in
// any case, and not in the first suspend(), which comes between the window and the first frame.
X11ScreenSaver::X11ScreenSaver() : connection_(std::make_unique<Connection>()) {
  connection_->display = XOpenDisplay(nullptr);
  if (!connection_->display) return;
  int event = 0, error = 0, major = 0, minor = 0;
  connection_->saverExtension = XScreenSaverQueryExtension(connection_->display, &event, &error) &&
                                XScreenSaverQueryVersion(connection_->display, &major, &minor) &&
                                (major > 1 || (major == 1 && minor >= 1));
  connection_->dpmsExtension =
      DPMSQueryExtension(connection_->display, &event, &error) && DPMSCapable(connection_->display);
}

X11ScreenSaver::~X11ScreenSaver() { resume(); }

void X11ScreenSaver::suspend() {
  if (suspended_) return;
  // What the connection lacks is said once, at the first suspension (logging is set up by then).
  if (!std::exchange(connection_->reported, true)) {
    if (!connection_->display)
      LOG_WARNING("no X display: the screen saver and display power saving are left as they are");
    else if (!connection_->saverExtension)
      LOG_WARNING("the X server cannot suspend its screen saver (no MIT-SCREEN-SAVER 1.1)");
  }
  Display* display = connection_->display;
  if (!display) return;

  ErrorGuard guard(display);
  if (connection_->saverExtension) XScreenSaverSuspend(display, True);
  // A display already blanked comes back.
  XResetScreenSaver(display);
  dpmsWasEnabled_ = false;
  if (connection_->dpmsExtension) {
    CARD16 level = 0;
    BOOL enabled = False;
    if (DPMSInfo(display, &level, &enabled) && enabled) {
      dpmsWasEnabled_ = true;
      DPMSForceLevel(display, DPMSModeOn);
      DPMSDisable(display);
    }
  }
  suspended_ = true;
  LOG_INFO("screen saver{} held off while the player is full-screen", dpmsWasEnabled_ ? " and display power saving" : "");
}

void X11ScreenSaver::resume() {
  if (!suspended_) return;
  suspended_ = false;
  Display* display = connection_->display;
  if (!display) return;
  {
    ErrorGuard guard(display);
    if (connection_->saverExtension) XScreenSaverSuspend(display, False);
    if (dpmsWasEnabled_) DPMSEnable(display);
  }
  LOG_INFO("screen saver{} let go", dpmsWasEnabled_ ? " and display power saving" : "");
  dpmsWasEnabled_ = false;
}

}  // namespace oblanto

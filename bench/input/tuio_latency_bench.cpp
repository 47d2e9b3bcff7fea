// Latency from a TUIO "set" sent on loopback to the event it causes in the player's window: one
// finger drives the window's pointer (a Qt mouse event, seen by an event filter); ten fingers on
// one component drive its gesture (the component's touch move). 10,000 frames at 200 Hz each,
// p50 and p99 on the monotonic clock, against one 60 Hz frame (16.7 ms). Target: p99 <= 0.5.

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#include <lo/lo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "input/model/tuio_touch_listener.h"
#include "input/tuio_client.h"
#include "input/window_pointer_injector.h"

namespace oblanto {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 10000;
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr double kWidth = 1000;  // a frame's index modulo 1000 is the first finger's x in points

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Sent frames: when frame k left, for the receiver to match by the first finger's x.
struct SentFrames {
  std::array<std::atomic<std::int64_t>, kFrames> at{};
  std::atomic<int> count{0};
  std::vector<double> latenciesMs;

  // Finds the latest sent frame whose index ends in the same three digits as x. With 2346 frames
  // sent and x = 340, 2345 - 340 leaves 5 modulo 1000, so k = 2340. The match holds as long as an
  // event comes less than 1000 frames, or 5 s, after its frame.
  void received(double x) {
    // Rounded, not cut off: 0.29 as a float times 1000 comes out just under 290 and would
    // otherwise match frame 289.
    const int residue = static_cast<int>(std::lround(x)) % 1000;
    const int sent = count.load();
    // The second modulo turns a negative remainder positive. With 5 frames sent and a residue of
    // 7, -3 becomes 997 and k is -993, which the range check below drops.
    int k = sent - 1 - ((sent - 1 - residue) % 1000 + 1000) % 1000;
    if (k < 0 || k >= kFrames) return;
    latenciesMs.push_back(static_cast<double>(nowNs() - at[static_cast<std::size_t>(k)].load()) / 1e6);
  }
};

// Times the moves that reach a component; downs, ups, taps and placements are ignored. It holds a
// reference to the frames, which must outlive it.
class Target final : public TouchTarget {
 public:
  explicit Target(SentFrames& frames) : frames_(frames) {}
  const void* identity() const override { return this; }
  std::string description() const override { return "bench"; }
  bool draggable() const override { return false; }
  bool isWebPage() const override { return false; }
  TouchPlacement placement() const override { return {}; }
  void setPlacement(const TouchPlacement&, std::chrono::milliseconds) override {}
  void touchDown(ScreenPoint) override {}
  void touchMoved(ScreenPoint to) override { frames_.received(to.x); }
  void touchUp(ScreenPoint) override {}
  void tap(ScreenPoint) override {}
  void bringToFront() override {}
  bool handOverIfOffScreen() override { return false; }

 private:
  SentFrames& frames_;
};

class Control final : public TouchControl {
 public:
  explicit Control(std::shared_ptr<TouchTarget> target) : target_(std::move(target)) {}
  void startTouchTimeoutTimer() override {}
  // The one target is found at whatever point is touched, so the fingers need no layout to hit it.
  std::shared_ptr<TouchTarget> componentAt(ScreenPoint) override { return target_; }
  void handleSwipe(double, double) override {}

 private:
  std::shared_ptr<TouchTarget> target_;
};

class Tasks final : public TouchTasks {
 public:
  // Posted work is dropped and never runs, while now() still gives real time on the clock that the
  // latencies use.
  void post(std::function<void()>, std::chrono::milliseconds) override {}
  Clock::time_point now() const override { return Clock::now(); }
};

class MouseTimes final : public QObject {
 public:
  explicit MouseTimes(SentFrames& frames) : frames_(frames) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) frames_.received(static_cast<QMouseEvent*>(event)->position().x());
    // The event is only observed: false lets it go on to the window.
    return false;
  }

 private:
  SentFrames& frames_;
};

// Runs on a thread of its own and sends one bundle per frame: a set for each finger, then the
// alive list of their ids, then the frame number.
void sendFrames(std::uint16_t port, int fingers, SentFrames& frames) {
  lo_address to = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  auto next = Clock::now();
  for (int k = 0; k < kFrames; ++k) {
    lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_message alive = lo_message_new();
    lo_message_add_string(alive, "alive");
    for (int f = 0; f < fingers; ++f) {
      lo_message set = lo_message_new();
      lo_message_add_string(set, "set");
      lo_message_add_int32(set, f + 1);
      // Only the first finger moves, and its x carries the frame: k = 2340 gives 0.34, which is
      // 340 on a width of 1000. The others stay at 0.05 times their index.
      lo_message_add_float(set, f == 0 ? static_cast<float>((k % 1000) / kWidth) : 0.05f * static_cast<float>(f));
      lo_message_add_float(set, 0.5f);
      for (int i = 0; i < 3; ++i) lo_message_add_float(set, 0.0f);
      lo_bundle_add_message(bundle, "/tuio/2Dcur", set);
      lo_message_add_int32(alive, f + 1);
    }
    lo_bundle_add_message(bundle, "/tuio/2Dcur", alive);
    lo_message fseq = lo_message_new();
    lo_message_add_string(fseq, "fseq");
    lo_message_add_int32(fseq, k + 1);
    lo_bundle_add_message(bundle, "/tuio/2Dcur", fseq);
    // The time is stored before the count, and both before the send, so that a receiver that sees
    // frame k counted also finds its time.
    frames.at[static_cast<std::size_t>(k)].store(nowNs());
    frames.count.store(k + 1);
    lo_send_bundle(to, bundle);
    // Frees the messages along with the bundle, so they are not freed one by one.
    lo_bundle_free_recursive(bundle);
    // Steps from the planned time, not from now, so a late frame does not shift the ones after it;
    // they go out at once until the schedule is caught up.
    next += std::chrono::microseconds(5000);  // 200 Hz
    std::this_thread::sleep_until(next);
  }
  lo_address_free(to);
}

void runLatency(benchmark::State& state, int fingers) {
  // Must be set before the application is made, which is when Qt picks its platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "tuio_latency_bench";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  for (auto _ : state) {
    SentFrames frames;
    // Room for one latency per frame, so that the vector need not grow while events are being
    // timed.
    frames.latenciesMs.reserve(kFrames);
    QWindow window;
    window.resize(static_cast<int>(kWidth), 500);
    window.show();
    MouseTimes times(frames);
    window.installEventFilter(&times);
    auto target = std::make_shared<Target>(frames);
    Control control(target);
    Tasks tasks;
    WindowPointerInjector pointer(&window);
    TUIOTouchListener listener(control, tasks, pointer, TouchGeometry{kWidth, 500}, [] { return TouchCalibration{}; });
    TUIOClient client(0);
    if (!client.connect()) {
      state.SkipWithError("no UDP port on loopback");
      return;
    }
    client.addTuioListener(listener);
    std::atomic<bool> done{false};
    // The sender sleeps between frames, so it has its own thread while this one runs the event
    // loop that delivers the mouse moves.
    std::thread sender([&] {
      sendFrames(client.boundPort(), fingers, frames);
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Events of the last frames may still be on their way when the sender is done; they get 300 ms
    // more.
    const auto end = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    sender.join();
    // Taken off before the sort below, which reorders the vector that received() appends to.
    client.removeTuioListener(listener);
    auto& l = frames.latenciesMs;
    if (l.empty()) {
      state.SkipWithError("no events arrived");
      return;
    }
    std::sort(l.begin(), l.end());
    const double p50 = l[l.size() / 2];
    // With 10,000 latencies this is index 9900 of the sorted list.
    const double p99 = l[std::min(l.size() - 1, l.size() * 99 / 100)];
    // Frames that caused no event are missing from the percentiles, so this count tells how many
    // samples they rest on.
    state.counters["events"] = static_cast<double>(l.size());
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    // A ratio of 0.5 is a p99 of about 8.3 ms.
    state.counters["p99_frame_ratio"] = p99 / kFrameMs;
  }
}

void BM_TuioSetToWindowPointer_OneFinger(benchmark::State& state) { runLatency(state, 1); }
void BM_TuioSetToComponentTouch_TenFingers(benchmark::State& state) { runLatency(state, 10); }

// One iteration is already a whole run of 10,000 frames, about 50 s.
BENCHMARK(BM_TuioSetToWindowPointer_OneFinger)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TuioSetToComponentTouch_TenFingers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace oblanto

// libFuzzer target: any bytes as one TUIO packet, through the OSC decoder, the client's model and
// the touch listener on stand-ins for the player, then the swipes and glides that it left. Must
// never crash or hang, and the model never keeps more than its bounds.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "input/model/tuio_client_model.h"
#include "input/model/tuio_touch_listener.h"
#include "input/osc_packet_decoder.h"
#include "input/touch_fakes.h"

using namespace oblanto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::FakeTouchControl control;
  testing::FakeTarget photo("photo", {0.25, 0.25, 0.5, 0.25, 1, 0}, true);
  testing::FakeTarget page("page", {0.5, 0.5, 0.5, 0.5, 1, 0}, false, true);
  control.hit = [&](ScreenPoint p) -> std::shared_ptr<TouchTarget> {
    if (p.x < 300) return testing::handle(photo);
    if (p.x < 600) return testing::handle(page);
    return nullptr;
  };
  testing::ManualTasks tasks;
  testing::RecordingPointer pointer;
  TuioClientModel model;
  model.startSession();
  {
    TUIOTouchListener listener(control, tasks, pointer, TouchGeometry{1000, 500}, [] { return TouchCalibration{}; });
    model.addTuioListener(listener);
    // Half the packet, then the whole: the second sees what the first left.
    for (std::size_t n : {size / 2, size})
      for (const OscMessage& m : decodeOscPacket(reinterpret_cast<const char*>(data), n, 512)) model.take(m);
    if (model.cursorList.size() > TuioClientModel::kMaxCursors) __builtin_trap();
    if (model.frameObjects.size() > TuioClientModel::kMaxFrameObjects) __builtin_trap();
    tasks.advance(std::chrono::seconds(20));
    model.removeTuioListener(listener);
  }
  tasks.advance(std::chrono::seconds(20));
  return 0;
}

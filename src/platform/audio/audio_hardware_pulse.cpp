/*
 * Answers questions about Pulse sinks, and changes them, through blocking calls built on Pulse's
 * asynchronous API. Each public call that needs the server builds a Connection, which runs its own
 * main loop on the calling thread. A request is started with a callback and a pointer to a local
 * result, and Connection::wait turns the loop until the request ends. Connecting and all requests
 * of one call share one deadline. A finished wait does not prove success, so callers also check
 * what the callback stored.
 */
#include "platform/audio/audio_hardware_pulse.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/channelmap.h>
#include <pulse/volume.h>

#include <optional>
#include <string>

#include "base/logging/log.h"
#include "platform/audio/pulse_volume.h"

namespace oblanto {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

// One connection to the server for the length of one call. Every wait is bounded by the deadline,
// so a stalled server cannot hang the caller.
class Connection {
 public:
  // Blocks until the server accepts the connection, it fails or time runs out. Nothing is thrown:
  // callers must check ready() before using context().
  explicit Connection(std::chrono::milliseconds timeout)
      : deadline_(std::chrono::steady_clock::now() + timeout), loop_(pa_mainloop_new()) {
    if (!loop_) return;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "oblanto");
    if (!context_) return;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    while (true) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) {
        ready_ = true;
        return;
      }
      // States such as connecting or authorizing count as good and keep the loop turning; failed
      // and terminated do not.
      if (!PA_CONTEXT_IS_GOOD(state) || !iterate()) return;
    }
  }

  ~Connection() {
    // The context works through the loop's API, so it must go before the loop. Either can be null
    // after an early return in the constructor.
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ready() const { return ready_; }
  pa_context* context() const { return context_; }

  // Runs the operation until it is done; false when it failed to start or timed out.
  bool wait(pa_operation* operation) {
    // Takes over the caller's reference to the operation. Pulse answers null when a request cannot
    // be started.
    if (!operation) return false;
    bool done = true;
    // The loop also ends when Pulse cancels the operation because the connection was lost, and the
    // answer is then still true.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
      if (!iterate()) {
        // Without the cancel, a late answer could call back into a result variable of the caller
        // that is already gone.
        pa_operation_cancel(operation);
        done = false;
        break;
      }
    }
    pa_operation_unref(operation);
    return done;
  }

 private:
  bool iterate() {
    // What is left of the shared deadline, in microseconds: if connecting took 500 ms of 2000 ms,
    // the requests have 1,500,000 left. The value must fit an int, which limits a timeout to about
    // 35 minutes.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0) return false;
    if (pa_mainloop_poll(loop_) < 0) return false;
    return pa_mainloop_dispatch(loop_) >= 0;
  }

  Deadline deadline_;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool ready_ = false;
};

// `found` separates a sink that was reported from the defaults, since a request can end without
// any sink.
struct SinkState {
  bool found = false;
  uint32_t index = PA_INVALID_INDEX;
  pa_cvolume volume{};
  bool muted = false;
};

// Pulse calls this with the sink and then once more with eol set and no info; an error gives a
// negative eol. The values are copied because `info` is valid only during the call.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  if (eol != 0 || !info) return;
  auto* state = static_cast<SinkState*>(userdata);
  state->found = true;
  state->index = info->index;
  state->volume = info->volume;
  state->muted = info->mute != 0;
}

std::optional<SinkState> sinkByIndex(Connection& connection, uint32_t device) {
  const uint32_t index = pulse::sinkIndexFromDeviceId(device);
  if (index == PA_INVALID_INDEX) return std::nullopt;
  SinkState state;
  if (!connection.wait(pa_context_get_sink_info_by_index(connection.context(), index, onSinkInfo, &state))) {
    return std::nullopt;
  }
  // An index the server does not know ends the request normally, but without a sink.
  if (!state.found) return std::nullopt;
  return state;
}

// The connection is closed again on return, so the answer is a snapshot.
std::optional<SinkState> sinkOf(std::chrono::milliseconds timeout, uint32_t device) {
  Connection connection(timeout);
  if (!connection.ready()) return std::nullopt;
  return sinkByIndex(connection, device);
}

void onSuccess(pa_context*, int success, void* userdata) { *static_cast<bool*>(userdata) = success != 0; }

}  // namespace

PulseAudioHardware::PulseAudioHardware(std::chrono::milliseconds timeout) : timeout_(timeout) {}

AudioHardware::DefaultDevice PulseAudioHardware::defaultOutputDevice() {
  Connection connection(timeout_);
  // No connection means unavailable; a server that answers badly or names no default sink means
  // readFailed.
  if (!connection.ready()) return {DefaultDeviceStatus::unavailable, 0};

  std::string sinkName;
  auto onServerInfo = [](pa_context*, const pa_server_info* info, void* userdata) {
    if (info && info->default_sink_name) *static_cast<std::string*>(userdata) = info->default_sink_name;
  };
  if (!connection.wait(pa_context_get_server_info(connection.context(), onServerInfo, &sinkName)) ||
      sinkName.empty()) {
    return {DefaultDeviceStatus::readFailed, 0};
  }
  SinkState state;
  if (!connection.wait(pa_context_get_sink_info_by_name(connection.context(), sinkName.c_str(), onSinkInfo, &state)) ||
      !state.found) {
    return {DefaultDeviceStatus::readFailed, 0};
  }
  // Sink indexes start at 0, which as a device id means no device, hence the conversion.
  return {DefaultDeviceStatus::ok, pulse::deviceIdFromSinkIndex(state.index)};
}

// Every Pulse sink has a volume and a mute switch (in software when the hardware lacks them).
bool PulseAudioHardware::hasProperty(uint32_t device, AudioProperty) { return sinkOf(timeout_, device).has_value(); }

// The property does not matter: a sink that can be found is settable, and none means it could not
// be queried.
std::optional<bool> PulseAudioHardware::isSettable(uint32_t device, AudioProperty) {
  if (!sinkOf(timeout_, device)) return std::nullopt;
  return true;
}

std::optional<float> PulseAudioHardware::readVolume(uint32_t device) {
  const auto sink = sinkOf(timeout_, device);
  if (!sink || !pa_cvolume_valid(&sink->volume)) return std::nullopt;
  // The loudest channel stands for the whole sink, matching writeVolume, which scales the loudest
  // channel to the wanted level.
  return pulse::levelFromPulseVolume(pa_cvolume_max(&sink->volume));
}

std::optional<bool> PulseAudioHardware::readMute(uint32_t device) {
  const auto sink = sinkOf(timeout_, device);
  if (!sink) return std::nullopt;
  return sink->muted;
}

bool PulseAudioHardware::writeVolume(uint32_t device, float volume) {
  Connection connection(timeout_);
  if (!connection.ready()) return false;
  // The current channel volumes are needed for scaling: 40000 and 20000 scaled to 20000 become
  // 20000 and 10000. If all are at zero, each gets the new volume.
  auto sink = sinkByIndex(connection, device);
  if (!sink || !pa_cvolume_valid(&sink->volume)) return false;
  // Scaling keeps the balance between the channels.
  pa_cvolume_scale(&sink->volume, pulse::pulseVolumeFromLevel(volume));
  // Stays false unless the server confirms the change.
  bool ok = false;
  if (!connection.wait(pa_context_set_sink_volume_by_index(connection.context(), sink->index, &sink->volume, onSuccess, &ok))) {
    return false;
  }
  return ok;
}

// Needs no sink query first, as the old state does not matter; the server reports an unknown index
// through onSuccess.
bool PulseAudioHardware::writeMute(uint32_t device, bool muted) {
  const uint32_t index = pulse::sinkIndexFromDeviceId(device);
  if (index == PA_INVALID_INDEX) return false;
  Connection connection(timeout_);
  if (!connection.ready()) return false;
  bool ok = false;
  if (!connection.wait(pa_context_set_sink_mute_by_index(connection.context(), index, muted ? 1 : 0, onSuccess, &ok))) {
    return false;
  }
  return ok;
}

std::optional<OutputLayout> PulseAudioHardware::outputLayout(const std::string& sinkName) {
  Connection connection(timeout_);
  if (!connection.ready()) return std::nullopt;
  std::optional<OutputLayout> layout;
  auto onInfo = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    if (eol != 0 || !info) return;
    auto& out = *static_cast<std::optional<OutputLayout>*>(userdata);
    out = OutputLayout{info->name ? info->name : "", {}, info->sample_spec.rate};
    for (unsigned i = 0; i < info->channel_map.channels; ++i) {
      const char* position = pa_channel_position_to_string(info->channel_map.map[i]);
      // An unnamed position is kept as "", so that positions[i] still belongs to channel i.
      out->positions.emplace_back(position ? position : "");
    }
  };
  const char* name = sinkName.empty() ? "@DEFAULT_SINK@" : sinkName.c_str();
  if (!connection.wait(pa_context_get_sink_info_by_name(connection.context(), name, onInfo, &layout))) {
    return std::nullopt;
  }
  // Still empty when the server knows no sink of that name.
  return layout;
}

}  // namespace oblanto

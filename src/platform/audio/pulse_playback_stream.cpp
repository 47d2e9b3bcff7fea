/*
 * Plays frames pulled from a Source on a named or the default PulseAudio sink, in that sink's own
 * channel map. An open() goes through a chain of callbacks on the loop thread: the context gets
 * ready, the sink is looked up, the stream is created, and once it is ready the settings changed
 * meanwhile are sent. From then on the server's write requests, a resume and refill() lead to
 * fill(). The loop's lock guards the shared state, and the loop thread holds it during callbacks.
 * A failure closes the stream, and another open() is needed to start again.
 */
#include "platform/audio/pulse_playback_stream.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

#include <algorithm>
#include <vector>

#include "base/logging/log.h"

namespace oblanto {
namespace {

// The stream's buffer and the size of the server's requests. The server keeps the sink's own
// latency at their difference less one more request (0.1 s), so a pause or a volume change is
// heard within that; the filling thread wakes once a request.
constexpr double kTargetSeconds = 1.0;
constexpr double kRequestSeconds = 0.45;

void release(pa_operation* operation) {
  if (operation != nullptr) pa_operation_unref(operation);
}

std::string contextError(pa_context* context) { return pa_strerror(pa_context_errno(context)); }

}  // namespace

// The state behind the public class, with static callbacks that get back to it through userdata.
// Its methods expect the loop's lock to be held: the public methods take it through Lock, and
// callbacks run with it.
struct PulsePlaybackStream::Connection {
  Events events;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  bool contextReady = false;       // the context has been connected once
  pa_operation* lookup = nullptr;  // finding the sink of the wanted stream
  pa_stream* stream = nullptr;

  // The stream asked for by open(); `wanted` until close() or a failure.
  bool wanted = false;
  std::string sink;
  std::uint32_t rate = 0;
  // Borrowed, not owned. It must stay alive until close() returns; called from another thread,
  // close() waits for the lock and so for a pull that is under way.
  Source* source = nullptr;

  PlaybackDevice device;
  std::size_t frameBytes = 0;
  // A 16-bit device takes 16-bit samples: half the bytes to the server, and the conversion it
  // would do anyway.
  bool shortSamples = false;
  std::vector<float> pulled;
  // What the caller wants, while `corked` is what was last sent. They agree when they are
  // opposites, so `corked == playing` means a change is still to be sent.
  bool playing = false;
  bool corked = true;  // as the server has been told
  float volume = 1.0f;
  float volumeSent = 1.0f;
  // Set once the server was told to start without a full buffer; reset for each new stream.
  bool triggered = false;
  Buffering buffering;
  std::size_t taken = 0;  // frames the server has read from the stream, as last heard
  bool timingAsked = false;

  // Calls from the loop's own thread (the source's and events' callbacks) already hold the lock.
  class Lock {
   public:
    // PulseAudio forbids taking this lock on the loop's own thread. A null loop_ then also tells
    // the destructor that there is nothing to unlock.
    explicit Lock(pa_threaded_mainloop* loop) : loop_(pa_threaded_mainloop_in_thread(loop) ? nullptr : loop) {
      if (loop_ != nullptr) pa_threaded_mainloop_lock(loop_);
    }
    ~Lock() {
      if (loop_ != nullptr) pa_threaded_mainloop_unlock(loop_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // A context that is still connecting counts as usable, so a second open() waits for it instead
  // of starting over.
  bool contextUsable() const {
    if (context == nullptr) return false;
    const pa_context_state_t state = pa_context_get_state(context);
    return state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED;
  }

  void ensureContext() {
    if (contextUsable()) return;
    dropContext();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Oblanto");
    contextReady = false;
    if (context == nullptr) return;
    pa_context_set_state_callback(context, &Connection::onContextState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      // The state callback has said so already when the failure came through it.
      if (wanted) LOG_ERROR("AudioChannel Could not start engine. error: no sound server ({})", contextError(context));
      dropContext();
      wanted = false;
    }
  }

  void dropContext() {
    if (context == nullptr) return;
    // Cleared first, since disconnecting would otherwise call onContextState() for a context that
    // is being dropped on purpose.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }

  void cancelLookup() {
    if (lookup == nullptr) return;
    // A cancelled lookup does not call back, so an answer meant for an earlier open() cannot
    // create a stream for the next one.
    pa_operation_cancel(lookup);
    pa_operation_unref(lookup);
    lookup = nullptr;
  }

  void dropStream() {
    if (stream == nullptr) return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    // These values belong to one stream, so framesTaken() counts from 0 again on the next.
    device = {};
    buffering = {};
    taken = 0;
    timingAsked = false;
  }

  // Ends the stream but keeps the context connected, so that the next open() can go straight to
  // the lookup.
  void close() {
    cancelLookup();
    dropStream();
    wanted = false;
    source = nullptr;
  }

  void startLookup() {
    // Reached from open() and from the context getting ready; a lookup or stream that already
    // exists must not be doubled.
    if (!wanted || lookup != nullptr || stream != nullptr) return;
    // Without a name it takes two steps: onServerInfo() learns the default sink's name and then
    // asks for that sink.
    if (sink.empty()) {
      lookup = pa_context_get_server_info(context, &Connection::onServerInfo, this);
    } else {
      lookup = pa_context_get_sink_info_by_name(context, sink.c_str(), &Connection::onSinkInfo, this);
    }
    if (lookup == nullptr) fail("the sound server did not answer: " + contextError(context));
  }

  // Stream, lookup and source are gone after this, so callers return without using them.
  void fail(const std::string& why) {
    LOG_ERROR("AudioChannel Could not start engine. error: {}", why);
    close();
  }

  static void onContextState(pa_context* context, void* userdata) {
    auto* self = static_cast<Connection*>(userdata);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        self->contextReady = true;
        self->startLookup();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        // contextReady tells a server that was lost from one that was never reached.
        if (self->wanted && self->contextReady) {
          LOG_ERROR("AudioChannel: the sound server is gone ({}); silent until played again", contextError(context));
        } else if (self->wanted) {
          LOG_ERROR("AudioChannel Could not start engine. error: no sound server ({})", contextError(context));
        }
        // The dead context itself is left in place; ensureContext() finds it unusable at the next
        // open() and replaces it.
        self->cancelLookup();
        self->dropStream();
        self->wanted = false;
        self->source = nullptr;
        break;
      default: break;
    }
  }

  static void onServerInfo(pa_context* context, const pa_server_info* info, void* userdata) {
    auto* self = static_cast<Connection*>(userdata);
    release(self->lookup);
    // Cleared because the same field holds the second step's request.
    self->lookup = nullptr;
    if (info == nullptr || info->default_sink_name == nullptr || *info->default_sink_name == '\0') {
      self->fail("no audio output device");
      return;
    }
    self->lookup = pa_context_get_sink_info_by_name(context, info->default_sink_name, &Connection::onSinkInfo, self);
    if (self->lookup == nullptr) self->fail("the sound server did not answer: " + contextError(context));
  }

  // A lookup that succeeds calls this twice: once with the sink, then with no info and a positive
  // eol. A negative eol means an error, such as an unknown name.
  static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* self = static_cast<Connection*>(userdata);
    if (info != nullptr) {
      if (self->stream == nullptr) self->createStream(*info);
      return;
    }
    release(self->lookup);
    self->lookup = nullptr;
    if (eol >= 0 || self->stream != nullptr) return;
    if (self->sink.empty()) {
      self->fail("no audio output device");
      return;
    }
    // A sink named by an out-of-date watch: the server's own default instead.
    LOG_WARNING("AudioChannel: no audio output device {}; playing on the default one", self->sink);
    // With the name empty startLookup() asks for the default, and a further failure ends in fail()
    // above, so this cannot go round in circles.
    self->sink.clear();
    self->startLookup();
  }

  pa_cvolume volumeOf(float level) const {
    pa_cvolume volume;
    // One level for all channels. PulseAudio's scale is cubic: a linear 0.125 becomes 32768, half
    // of its full volume of 65536.
    pa_cvolume_set(&volume, static_cast<unsigned>(device.channels), pa_sw_volume_from_linear(level));
    return volume;
  }

  void createStream(const pa_sink_info& info) {
    device = {info.name, info.channel_map.channels};
    // Told before the stream exists, so the source knows the device's channels before its first
    // pull.
    source->opening(device);
    shortSamples = info.sample_spec.format == PA_SAMPLE_S16NE;
    // The rate is the one given to open(), not the sink's; the server resamples when they differ.
    const pa_sample_spec spec{shortSamples ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE, rate, info.channel_map.channels};
    frameBytes = pa_frame_size(&spec);
    stream = pa_stream_new(context, "Oblanto channel-mapped sound", &spec, &info.channel_map);
    if (stream == nullptr) {
      fail("no stream: " + contextError(context));
      return;
    }
    pa_stream_set_state_callback(stream, &Connection::onStreamState, this);
    pa_stream_set_write_callback(stream, &Connection::onWrite, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // Cut to whole frames before the multiplication, so the sizes are multiples of a frame. At
    // 48000 Hz with 8 channels of 16 bits a frame has 16 bytes: the target is 768000 bytes, and a
    // request is 21600 frames or 345600 bytes.
    attr.tlength = static_cast<std::uint32_t>(rate * kTargetSeconds) * static_cast<std::uint32_t>(frameBytes);
    // The default makes the server hold playback until the target length is filled, which is why
    // fill() has to trigger a short sound.
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(rate * kRequestSeconds) * static_cast<std::uint32_t>(frameBytes);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const pa_cvolume volumeNow = volumeOf(volume);
    volumeSent = volume;
    // A stream opened while paused starts corked. If the wish changes before it is ready,
    // onStreamState() sends the change.
    corked = !playing;
    triggered = false;
    const auto flags = corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS;
    if (pa_stream_connect_playback(stream, device.sink.c_str(), &attr, flags, &volumeNow, nullptr) < 0) {
      fail("the stream did not connect: " + contextError(context));
    }
  }

  static void onStreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<Connection*>(userdata);
    switch (pa_stream_get_state(stream)) {
      case PA_STREAM_READY: {
        // The server may grant other sizes than those asked for, so the granted ones are kept, in
        // bytes.
        if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream))
          self->buffering = {attr->tlength, attr->minreq};
        // What changed while the server set the stream up.
        if (self->volume != self->volumeSent) self->sendVolume();
        if (self->corked == self->playing) self->sendCork();
        if (self->events.opened) self->events.opened(self->device);
        break;
      }
      case PA_STREAM_FAILED:
        LOG_ERROR("AudioChannel: the sound stream on {} failed ({}); silent until played again", self->device.sink,
                  contextError(pa_stream_get_context(stream)));
        self->close();
        break;
      default: break;
    }
  }

  bool ready() const { return stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY; }

  // Before the stream is ready the level goes with its connection, or once it is ready.
  void sendVolume() {
    if (!ready()) return;
    volumeSent = volume;
    const pa_cvolume level = volumeOf(volume);
    // Set on the stream at the server and not in the samples, so the sound already buffered
    // follows it too.
    release(pa_context_set_sink_input_volume(context, pa_stream_get_index(stream), &level, nullptr, nullptr));
  }

  void sendCork() {
    if (!ready()) return;
    corked = !playing;
    release(pa_stream_cork(stream, corked ? 1 : 0, nullptr, nullptr));
    // Requests that came during the pause were passed over in onWrite(), so the free space is
    // asked for and filled now.
    if (playing) fill(pa_stream_writable_size(stream));
  }

  void askTiming() {
    // One question at a time, however often framesTaken() is called; onTiming() clears the flag
    // for the next.
    if (timingAsked || !ready()) return;
    timingAsked = true;
    release(pa_stream_update_timing_info(stream, &Connection::onTiming, this));
  }

  static void onTiming(pa_stream* stream, int success, void* userdata) {
    auto* self = static_cast<Connection*>(userdata);
    self->timingAsked = false;
    const pa_timing_info* info = success != 0 ? pa_stream_get_timing_info(stream) : nullptr;
    // The read index counts bytes since the stream began: 768000 bytes at 16 per frame are 48000
    // frames. A missing or unreliable answer leaves the last figure standing.
    if (info != nullptr && info->read_index_corrupt == 0 && info->read_index > 0 && self->frameBytes > 0) {
      self->taken = static_cast<std::size_t>(info->read_index) / self->frameBytes;
    }
  }

  static void onWrite(pa_stream*, std::size_t bytes, void* userdata) {
    auto* self = static_cast<Connection*>(userdata);
    // Paused, the request waits: resuming fills what is missing by then.
    if (self->playing) self->fill(bytes);
  }

  std::size_t pull(void* out, std::size_t frames) {
    if (!shortSamples) return source->pull(static_cast<float*>(out), frames);
    const auto samples = frames * static_cast<std::size_t>(device.channels);
    pulled.resize(samples);
    const std::size_t n = source->pull(pulled.data(), frames);
    auto* to = static_cast<std::int16_t*>(out);
    // Rounded to the nearest step by an offset that keeps the value positive, so that the loop
    // compiles to vector instructions.
    for (std::size_t i = 0; i < n * static_cast<std::size_t>(device.channels); ++i) {
      // After the offset the cast's cutting off of the fraction rounds to nearest: 0.5 gives
      // 49152.0, which becomes 16384. The clamp keeps the result in range: 1 ends as 32767 and -1
      // as -32767.
      const float scaled = std::clamp(pulled[i], -1.0f, 1.0f) * 32767.0f + 32768.5f;
      to[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(scaled) - 32768);
    }
    return n;
  }

  void fill(std::size_t bytes) {
    // A size of -1 is how pa_stream_writable_size() reports an error.
    if (!ready() || source == nullptr || frameBytes == 0 || bytes == static_cast<std::size_t>(-1)) return;
    while (bytes >= frameBytes) {
      void* data = nullptr;
      std::size_t size = bytes;
      // Lends a block of the server's transfer memory and may make `size` smaller than requested,
      // hence the loop.
      if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) break;
      const std::size_t asked = std::min(size, bytes) / frameBytes;
      const std::size_t frames = asked == 0 ? 0 : pull(data, asked);
      if (frames == 0) {
        // A block that was begun has to be written or cancelled before the next.
        pa_stream_cancel_write(stream);
        break;
      }
      pa_stream_write(stream, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
      bytes -= frames * frameBytes;
      // The source has no more for now. The request stays partly unmet until refill() or a later
      // request goes on from here.
      if (frames < asked) break;
    }
    // A sound shorter than the buffer never fills it; the server is told to play it all the same.
    if (!triggered && playing && source->ended()) {
      triggered = true;
      release(pa_stream_trigger(stream, nullptr, nullptr));
    }
  }
};

PulsePlaybackStream::PulsePlaybackStream(Events events) : connection_(std::make_unique<Connection>()) {
  // Set before the loop thread starts, so its callbacks find the events in place.
  connection_->events = std::move(events);
  connection_->loop = pa_threaded_mainloop_new();
  if (connection_->loop == nullptr) return;
  pa_threaded_mainloop_set_name(connection_->loop, "sound output");
  if (pa_threaded_mainloop_start(connection_->loop) < 0) {
    pa_threaded_mainloop_free(connection_->loop);
    // A null loop marks the object as unable to play; the public methods check for it and return
    // at once.
    connection_->loop = nullptr;
  }
}

PulsePlaybackStream::~PulsePlaybackStream() {
  if (connection_->loop == nullptr) return;
  {
    // The block ends the lock before the loop is stopped: stopping waits for the loop thread,
    // which may need the lock to finish.
    Connection::Lock lock(connection_->loop);
    connection_->close();
    connection_->dropContext();
  }
  pa_threaded_mainloop_stop(connection_->loop);
  pa_threaded_mainloop_free(connection_->loop);
}

void PulsePlaybackStream::open(const std::string& sink, std::uint32_t rate, bool playing, float volume,
                               Source* source) {
  auto& c = *connection_;
  if (c.loop == nullptr) {
    LOG_ERROR("AudioChannel Could not start engine. error: no sound thread");
    return;
  }
  Connection::Lock lock(c.loop);
  // A new open() replaces the stream or lookup of the one before.
  c.close();
  c.wanted = true;
  c.sink = sink;
  c.rate = rate;
  c.source = source;
  c.playing = playing;
  c.volume = std::clamp(volume, 0.0f, 1.0f);
  c.ensureContext();
  // If the context is still connecting, onContextState() starts the lookup when it is ready.
  if (c.context != nullptr && pa_context_get_state(c.context) == PA_CONTEXT_READY) c.startLookup();
}

void PulsePlaybackStream::close() {
  if (connection_->loop == nullptr) return;
  Connection::Lock lock(connection_->loop);
  connection_->close();
}

bool PulsePlaybackStream::isOpen() const {
  if (connection_->loop == nullptr) return false;
  Connection::Lock lock(connection_->loop);
  // True from open() on, even before the stream exists, and false after close() or a failure.
  return connection_->wanted;
}

void PulsePlaybackStream::setPlaying(bool playing) {
  if (connection_->loop == nullptr) return;
  Connection::Lock lock(connection_->loop);
  connection_->playing = playing;
  // Before the stream is ready sendCork() does nothing and `corked` keeps its old value, so the
  // difference is found when it becomes ready.
  if (connection_->corked == playing) connection_->sendCork();
}

void PulsePlaybackStream::setVolume(float level) {
  if (connection_->loop == nullptr) return;
  Connection::Lock lock(connection_->loop);
  connection_->volume = std::clamp(level, 0.0f, 1.0f);
  if (connection_->volume != connection_->volumeSent) connection_->sendVolume();
}

void PulsePlaybackStream::refill() {
  if (connection_->loop == nullptr) return;
  Connection::Lock lock(connection_->loop);
  // For a source that ran short and has frames again: the server does not repeat a request it has
  // already made.
  if (connection_->playing && connection_->ready()) connection_->fill(pa_stream_writable_size(connection_->stream));
}

std::size_t PulsePlaybackStream::framesTaken() const {
  if (connection_->loop == nullptr) return 0;
  Connection::Lock lock(connection_->loop);
  // The answer comes later on the loop thread, so the value returned is from an earlier question.
  connection_->askTiming();
  return connection_->taken;
}

PulsePlaybackStream::Buffering PulsePlaybackStream::buffering() const {
  if (connection_->loop == nullptr) return {};
  Connection::Lock lock(connection_->loop);
  return connection_->buffering;
}

}  // namespace oblanto

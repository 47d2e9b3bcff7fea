/*
 * Keeps a connection to the PulseAudio server on a loop thread of its own and compares the default
 * sink's name in each answer with the last one heard. A ready context subscribes to server events,
 * and such an event asks for the server info again. A context that fails or ends starts a timer,
 * which drops it and connects anew. The connection's fields are used on the loop thread or under
 * the loop's lock, while the name has its own mutex, so current() does not wait for the loop.
 */
#include "platform/audio/default_output_watch.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <mutex>
#include <utility>

#include "base/logging/log.h"

namespace oblanto {

struct DefaultOutputWatch::State {
  Callback onChange;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_time_event* retry = nullptr;  // the next connection attempt while the server is away
  bool ending = false;
  bool toldAway = false;  // the server's absence is logged once until it answers again
  mutable std::mutex mutex;
  std::string current;
  bool known = false;
};

namespace {

using State = DefaultOutputWatch::State;

// Giving up the reference does not cancel the request; its answer still arrives. A request that
// could not be sent is null.
void release(pa_operation* operation) {
  if (operation) pa_operation_unref(operation);
}

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
  if (!info || !info->default_sink_name) return;
  auto* state = static_cast<State*>(userdata);
  const std::string name = info->default_sink_name;
  bool changed = false;
  {
    std::lock_guard lock(state->mutex);
    // The first answer only sets the name to compare with. The flag stays set through a
    // reconnection, so a default that changed while the server was away counts as a change.
    changed = state->known && name != state->current;
    state->current = name;
    state->known = true;
  }
  // Called after the mutex is released, so the callback can use current() without a deadlock.
  if (changed) state->onChange(name);
}

void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* userdata) {
  // The event does not carry the sink's name, so it has to be asked for. Events about other server
  // settings end in an equal name and no callback.
  if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
  release(pa_context_get_server_info(context, onServerInfo, userdata));
}

// A sound server that restarts (or starts after the player) is connected to again at this pace.
constexpr pa_usec_t kRetryAfter = 3 * PA_USEC_PER_SEC;

void connect(State* state);

void dropContext(State* state) {
  if (!state->context) return;
  // The callbacks go first: disconnecting changes the context's state, and onContextState would
  // otherwise arm another retry.
  pa_context_set_subscribe_callback(state->context, nullptr, nullptr);
  pa_context_set_state_callback(state->context, nullptr, nullptr);
  pa_context_disconnect(state->context);
  pa_context_unref(state->context);
  state->context = nullptr;
}

void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata) {
  auto* state = static_cast<State*>(userdata);
  // Freed and cleared here, so that retryLater() can arm a new timer and the destructor does not
  // free this one again.
  api->time_free(event);
  state->retry = nullptr;
  dropContext(state);
  if (!state->ending) connect(state);
}

void retryLater(State* state) {
  // One failed connection can be reported both by the state callback and by the return value in
  // connect(); the timer already set serves both.
  if (state->ending || state->retry) return;
  timeval at{};
  pa_timeval_add(pa_gettimeofday(&at), kRetryAfter);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(state->loop);
  state->retry = api->time_new(api, &at, onRetry, state);
}

void onContextState(pa_context* context, void* userdata) {
  auto* state = static_cast<State*>(userdata);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      if (std::exchange(state->toldAway, false)) LOG_INFO("Audio: the sound server answers again");
      pa_context_set_subscribe_callback(context, onEvent, userdata);
      release(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
      // Asked after subscribing, so a change at this moment is either in the answer or comes as an
      // event.
      release(pa_context_get_server_info(context, onServerInfo, userdata));
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // The context cannot be used again; a new one is made from the loop, outside its callback.
      if (!std::exchange(state->toldAway, true))
        LOG_WARNING("Audio: the sound server's default output is not watched: no server; trying again");
      retryLater(state);
      break;
    default:
      break;
  }
}

void connect(State* state) {
  state->context = pa_context_new(pa_threaded_mainloop_get_api(state->loop), "oblanto output watch");
  if (!state->context) return;
  pa_context_set_state_callback(state->context, onContextState, state);
  if (pa_context_connect(state->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    if (!std::exchange(state->toldAway, true))
      LOG_WARNING("Audio: the sound server's default output is not watched: no server; trying again");
    retryLater(state);
  }
}

}  // namespace

DefaultOutputWatch::DefaultOutputWatch(Callback onChange) : state_(std::make_unique<State>()) {
  state_->onChange = std::move(onChange);
  state_->loop = pa_threaded_mainloop_new();
  // Without a loop the object stays idle: current() is empty and the callback does not run.
  if (!state_->loop) return;
  pa_threaded_mainloop_lock(state_->loop);
  connect(state_.get());
  pa_threaded_mainloop_unlock(state_->loop);
  if (pa_threaded_mainloop_start(state_->loop) < 0)
    LOG_WARNING("Audio: the sound server's default output is not watched");
}

DefaultOutputWatch::~DefaultOutputWatch() {
  if (!state_->loop) return;
  pa_threaded_mainloop_lock(state_->loop);
  state_->ending = true;
  if (state_->retry) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(state_->loop);
    api->time_free(state_->retry);
    state_->retry = nullptr;
  }
  dropContext(state_.get());
  pa_threaded_mainloop_unlock(state_->loop);
  // Stopping waits for the loop thread, so the lock must be released before it. For the same
  // reason the watch must not be destroyed from its own callback.
  pa_threaded_mainloop_stop(state_->loop);
  pa_threaded_mainloop_free(state_->loop);
}

std::string DefaultOutputWatch::current() const {
  std::lock_guard lock(state_->mutex);
  return state_->current;
}

}  // namespace oblanto

#include "platform/audio/default_output_watch.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <mutex>

#include "core/logging/log.h"

namespace oblanto {

struct DefaultOutputWatch::State {
  Callback onChange;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  mutable std::mutex mutex;
  std::string current;
  bool known = false;
};

namespace {

using State = DefaultOutputWatch::State;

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
    changed = state->known && name != state->current;
    state->current = name;
    state->known = true;
  }
  if (changed) state->onChange(name);
}

void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* userdata) {
  if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
  release(pa_context_get_server_info(context, onServerInfo, userdata));
}

void onContextState(pa_context* context, void* userdata) {
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      pa_context_set_subscribe_callback(context, onEvent, userdata);
      release(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
      release(pa_context_get_server_info(context, onServerInfo, userdata));
      break;
    case PA_CONTEXT_FAILED:
      LOG_WARNING("Audio: the sound server's default output is not watched: the connection failed");
      break;
    default:
      break;
  }
}

}  // namespace

DefaultOutputWatch::DefaultOutputWatch(Callback onChange) : state_(std::make_unique<State>()) {
  state_->onChange = std::move(onChange);
  state_->loop = pa_threaded_mainloop_new();
  if (!state_->loop) return;
  state_->context = pa_context_new(pa_threaded_mainloop_get_api(state_->loop), "oblanto output watch");
  if (!state_->context) return;
  pa_context_set_state_callback(state_->context, onContextState, state_.get());
  if (pa_context_connect(state_->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(state_->loop) < 0) {
    LOG_WARNING("Audio: the sound server's default output is not watched: no server");
  }
}

DefaultOutputWatch::~DefaultOutputWatch() {
  if (!state_->loop) return;
  if (state_->context) {
    pa_threaded_mainloop_lock(state_->loop);
    pa_context_set_subscribe_callback(state_->context, nullptr, nullptr);
    pa_context_set_state_callback(state_->context, nullptr, nullptr);
    pa_context_disconnect(state_->context);
    pa_context_unref(state_->context);
    pa_threaded_mainloop_unlock(state_->loop);
  }
  pa_threaded_mainloop_stop(state_->loop);
  pa_threaded_mainloop_free(state_->loop);
}

std::string DefaultOutputWatch::current() const {
  std::lock_guard lock(state_->mutex);
  return state_->current;
}

}  // namespace oblanto

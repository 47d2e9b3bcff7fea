#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <semaphore.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "base/logging/log.h"

namespace oblanto {
namespace {

int pipeEnds[2] = {-1, -1};
// Posted by the signal handler (sem_post is async-signal-safe); the watch thread waits on it.
sem_t signalled;
std::atomic<int> lastSignal{0};
std::atomic<bool> orderlyDone{false};

void onSignal(int number) {
  lastSignal.store(number);
  const char byte = static_cast<char>(number);
  // Only async-signal-safe work here: wake the event loop and the watch.
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
  ::sem_post(&signalled);
}

timespec after(std::chrono::milliseconds wait) {
  timespec at{};
  ::clock_gettime(CLOCK_REALTIME, &at);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() + at.tv_nsec;
  at.tv_sec += static_cast<time_t>(ns / 1000000000);
  at.tv_nsec = static_cast<long>(ns % 1000000000);
  return at;
}

void sleepFor(std::chrono::milliseconds wait) {
  timespec left{static_cast<time_t>(wait.count() / 1000), static_cast<long>(wait.count() % 1000) * 1000000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Lives until the process ends: an orderly end may come while it waits, and the process then
// ends around it, so it owns nothing that a static destructor could take from it.
void watch(std::function<void()>* rescue, std::chrono::milliseconds orderlyLimit) {
  while (::sem_wait(&signalled) != 0) {
  }
  sleepFor(orderlyLimit);
  const int number = lastSignal.load();
  if (orderlyDone.load()) {
    LOG_WARNING("signal {}: the orderly stop is done but the teardown did not end within {} ms; ending", number,
                orderlyLimit.count());
    log::flush();
    ::_exit(0);
  }
  LOG_WARNING("signal {}: the orderly stop did not end within {} ms, saving what can be saved and ending", number,
              orderlyLimit.count());
  static sem_t rescued;
  ::sem_init(&rescued, 0, 0);
  if (*rescue) {
    // The rescue may itself wait on something stuck; it gets its time and no more.
    std::thread([rescue] {
      (*rescue)();
      ::sem_post(&rescued);
    }).detach();
    const timespec until = after(TerminationSignals::kRescueLimit);
    while (::sem_timedwait(&rescued, &until) != 0 && errno == EINTR) {
    }
  }
  log::flush();
  ::_exit(128 + number);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> rescue, std::chrono::milliseconds orderlyLimit,
                                       QObject* parent)
    : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
    LOG_WARNING("termination signals: no socket pair, SIGTERM ends the player without its termination steps");
    return;
  }
  ::sem_init(&signalled, 0, 0);
  std::thread(watch, new std::function<void()>(std::move(rescue)), orderlyLimit).detach();
  notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [] {
    char byte = 0;
    if (::read(pipeEnds[1], &byte, 1) == 1) LOG_INFO("signal {} received, quitting", int(byte));
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void TerminationSignals::orderlyStopDone() { orderlyDone.store(true); }

TerminationSignals::~TerminationSignals() {
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace oblanto

// Threads on pthreads, their stack size set in their attributes.
#include "files/thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <new>
#include <utility>

namespace {

void* run_thread(void* arg) {
  std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(arg));
  (*run)();
  return nullptr;
}

}  // namespace

static_assert(sizeof(pthread_t) <= sizeof(unsigned long));

Thread::Thread(Thread&& other) noexcept
    : id_(std::exchange(other.id_, 0)), running_(std::exchange(other.running_, false)) {}

bool Thread::start(std::function<void()> run, size_t stack) {
  if (running_) return false;
  auto* held = new (std::nothrow) std::function<void()>(std::move(run));
  if (!held) return false;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    delete held;
    return false;
  }
  pthread_t id;
  const bool started = pthread_attr_setstacksize(&attr, stack) == 0 &&
                       pthread_create(&id, &attr, run_thread, held) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    delete held;
    return false;
  }
  id_ = static_cast<unsigned long>(id);
  running_ = true;
  return true;
}

void Thread::join() {
  if (!running_) return;
  pthread_join(static_cast<pthread_t>(id_), nullptr);
  running_ = false;
}

int run_with_stack(const std::function<int()>& run) {
  struct rlimit lim;
  if (getrlimit(RLIMIT_STACK, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY ||
      lim.rlim_cur >= kThreadStack)
    return run();
  // Blocked here before the thread starts, and taken by it at once: a
  // signal sent to the process (Ctrl-C) then reaches the thread that may
  // be waiting in a read, never this one.
  sigset_t all, saved;
  sigfillset(&all);
  for (int sig : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  int status = 0;
  Thread t;
  const bool started = t.start([&] {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    status = run();
  });
  t.join();
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return started ? status : run();
}

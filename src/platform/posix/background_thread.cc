// Background threads: started with every signal blocked, which the new thread inherits, and the
// starting thread's mask restored at once.
#include "platform/background_thread.h"

#include <pthread.h>
#include <signal.h>

namespace korvex::platform {

std::thread start_background_thread(std::function<void()> work) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  struct RestoreMask {
    const sigset_t& mask;
    ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::thread(std::move(work));
}

}  // namespace korvex::platform

// Background threads: the work runs, every signal is blocked on its thread, and the thread that
// started it keeps the signal mask it had.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/background_thread.h"

namespace korvex::platform {
namespace {

TEST(BackgroundThread, RunsTheWorkWithEverySignalBlockedThere) {
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  ASSERT_EQ(sigismember(&before, SIGINT), 0) << "the test runs with SIGINT open";

  sigset_t seen;
  sigemptyset(&seen);
  bool ran = false;
  std::thread thread = start_background_thread([&] {
    pthread_sigmask(SIG_SETMASK, nullptr, &seen);
    ran = true;
  });
  thread.join();
  EXPECT_TRUE(ran);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP}) {
    EXPECT_EQ(sigismember(&seen, signal), 1) << signal;
  }
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  for (int signal = 1; signal < NSIG; ++signal) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
  }
}

}  // namespace
}  // namespace korvex::platform

// A thread of the program's own besides the main one, for work that runs beside the main loop
// (the recovery encode beside the part writer); it takes no signals, so the cleanup stays where
// it was.
#pragma once

#include <functional>
#include <thread>

namespace korvex::platform {

// Starts `work` on a new thread that blocks every signal: SIGINT, SIGTERM, SIGHUP and the rest
// reach the main thread, whose interrupt cleanup (platform/interrupt.h) runs as in a program of
// one thread (on Windows, which has no signals, it is a plain thread). Throws std::system_error
// when no thread can be started.
std::thread start_background_thread(std::function<void()> work);

}  // namespace korvex::platform

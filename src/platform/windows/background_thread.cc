// Background threads on Windows. There are no signals to keep away from them: the console's
// interrupt handler runs on a thread of the system's own, whatever the program's threads do.
#include "platform/background_thread.h"

namespace korvex::platform {

std::thread start_background_thread(std::function<void()> work) {
  return std::thread(std::move(work));
}

}  // namespace korvex::platform

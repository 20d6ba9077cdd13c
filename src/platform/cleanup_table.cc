// The table of output files that the interrupt cleanup deletes, the same on every system.
// Registering never allocates, and the handler never sees a half-written path.
#include "platform/cleanup_table.h"

#include <atomic>
#include <cstring>

namespace korvex::platform {

namespace {

static_assert(std::atomic<int>::is_always_lock_free,
              "the interrupt handler reads the slot states and needs them lock-free");

enum SlotState : int { SLOT_FREE, SLOT_FILLING, SLOT_ACTIVE };

struct OutputSlot {
  std::atomic<int> state{SLOT_FREE};
  char path[CLEANUP_PATH_BYTES];
};

// The one mutable global of the program, with the system's console state beside the handler.
// A signal handler receives nothing but the signal number, so what it must undo has to be
// reachable from static storage; the table is fixed in size so that registering never allocates
// and the handler never sees a half-built structure.
OutputSlot cleanup_outputs[CLEANUP_SLOTS];

}  // namespace

int register_output_path(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= CLEANUP_PATH_BYTES) return -1;
  for (int i = 0; i < CLEANUP_SLOTS; ++i) {
    OutputSlot& slot = cleanup_outputs[i];
    int expected = SLOT_FREE;
    if (!slot.state.compare_exchange_strong(expected, SLOT_FILLING)) continue;
    std::memcpy(slot.path, path, length + 1);
    slot.state.store(SLOT_ACTIVE, std::memory_order_release);
    return i;
  }
  return -1;
}

void unregister_output_path(int slot) {
  if (slot < 0 || slot >= CLEANUP_SLOTS) return;
  cleanup_outputs[slot].state.store(SLOT_FREE, std::memory_order_release);
}

void remove_registered_outputs(void (*remove)(const char* path)) {
  for (OutputSlot& slot : cleanup_outputs) {
    if (slot.state.load(std::memory_order_acquire) == SLOT_ACTIVE) remove(slot.path);
  }
}

}  // namespace korvex::platform

// The few system calls behind the portable sources of the platform layer, one implementation in
// each system folder (posix/, windows/). Platform-internal: only src/platform includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace korvex::platform::system {

// --- Paths -------------------------------------------------------------------------------------

// Whether `c` separates the directories of a path: "/" everywhere, "\" too on Windows.
bool is_path_separator(char c);

// Every name that the directory `directory` ("" for the current one) lists, "." and ".." among
// them, in the order the system gives them; empty when it cannot be read.
std::vector<std::string> directory_entries(const std::string& directory);

// What stands at a path. `follow` looks through a link (a reparse point on Windows) at what it
// points to; otherwise a link counts as itself.
enum class EntryKind { NONE, REGULAR, DIRECTORY, LINK, SPECIAL };
struct EntryInfo {
  EntryKind kind = EntryKind::NONE;
  std::int64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  std::uint32_t permissions = 0;  // the POSIX permission bits; 0666 or 0444 on Windows
  std::time_t modified = 0;
};
std::optional<EntryInfo> entry_info(const std::string& path, bool follow);
bool delete_file(const std::string& path);
// `path` with its last name spelled as the directory holds it: a file system that ignores case
// finds a file under any case of its name. `path` itself where names are exact, or where the
// system cannot say.
std::string as_stored(const std::string& path);

// --- Dates -------------------------------------------------------------------------------------

// The local time of `t` by the time zone rules of the date itself; false when there is none.
bool local_time(std::time_t t, std::tm& local);
// The time that the local date and time `local` stand for, as mktime gives it: fields out of
// range are folded into the neighbouring unit, and tm_isdst -1 lets the rules of the date decide
// on summer time. -1 when there is none.
std::time_t time_from_local(std::tm local);
// Sets the modification and access time of the file at `path`; false on failure.
bool set_file_time(const std::string& path, std::time_t t);

// --- Memory ------------------------------------------------------------------------------------

// The memory the system can give without swapping, in bytes; none when it does not say.
std::optional<std::uint64_t> available_memory();
// A block of `size` bytes mapped zero from the system (huge pages asked for where there are
// any), or null; and its release.
void* map_zeroed(std::size_t size);
void unmap_zeroed(void* block, std::size_t size);

// --- Processes ---------------------------------------------------------------------------------

long process_id();
// Whether a process of this id is still going on this machine.
bool process_alive(long pid);
// This machine's name as the system gives it; empty when it does not.
std::string host_name();
// A word from the system's random source, or from the clock when it has none.
std::uint32_t random_word();
// The path of the running executable, every link followed; none when the system does not say.
std::optional<std::string> executable_path();

// --- Output files ------------------------------------------------------------------------------
// The descriptors are those of platform/fd_io.h.

// Opens the device or pipe at `path` for writing, never through a link and never waiting for a
// pipe's reader (errno ENXIO when no program reads it); -1 on failure. `swapped` tells that the
// name no longer holds a device or pipe but a regular file or a link (or nothing), put there
// since it was looked at: nothing was opened, and the name is to be replaced as a file's.
int open_special_for_writing(const std::string& path, bool& swapped);
// Creates `path` exclusively, never through a link, with the permission bits `permissions`
// (less the umask); -1 on failure, errno EEXIST when anything stands at the name.
int create_exclusive(const std::string& path, std::uint32_t permissions);
// A file without a name in `directory` ("" for the current one), to be named by name_unnamed
// once complete; -1 where the system or the file system has none.
int create_unnamed(const std::string& directory);
// Gives the file without a name its first name; false (errno EEXIST) when the name is taken.
bool name_unnamed(int fd, const std::string& path);
// Sets the permission bits (where the system has them) and the modification time of an open
// file; failing, the file stays as it is.
void finish_file(int fd, std::optional<std::uint32_t> permissions, std::optional<std::time_t> time);
// The modification time of an open file; none when it cannot be examined.
std::optional<std::time_t> descriptor_time(int fd);
// Marks the open output file as its run's for as long as the run holds it open: on POSIX an
// exclusive lock on it (flock), which ends with the process however it ends, also for the runs of
// other PID namespaces; on Windows its open handle, whose sharing mode does the same. False when
// the lock cannot be taken.
bool hold_output(int fd);
// Deletes the regular file at `path` when no run holds it (see hold_output): a file that is still
// being written stays, whatever its name says of its run. False when it stays.
bool delete_if_abandoned(const std::string& path);
// Renames `from` to `to`, replacing what stands at `to`; false on failure.
bool replace_file(const std::string& from, const std::string& to);

}  // namespace korvex::platform::system

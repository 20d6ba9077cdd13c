// A time zone for the length of one test: TZ set in the environment and read again by the C
// library, the previous value put back at the end; programs started meanwhile inherit it.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace korvex::support {

class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    set_zone(zone);
  }
  ~TimeZone() { set_zone(previous_ ? previous_->c_str() : nullptr); }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  // Sets TZ to `zone` (none: removes it) and has the C library read it again.
  static void set_zone(const char* zone) {
#ifdef _WIN32
    // The C runtime of Windows has no setenv; an empty value removes the variable.
    _putenv_s("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
#endif
  }

  std::optional<std::string> previous_;
};

}  // namespace korvex::support

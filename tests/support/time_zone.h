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
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace korvex::support

// The detection of the process's console on POSIX: the locale's character set, NO_COLOR, and
// TERM=dumb or no TERM as no terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace korvex::platform {
namespace {

// Sets environment variables for one test (null unsets) and restores them afterwards.
class Environment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ConsoleTest, DetectsLocaleColorAndDumbTerminals) {
  struct EnvCase {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* no_color;
    bool utf8;
    bool color;
  };
  const EnvCase cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", nullptr, true, true},
      {nullptr, nullptr, "de_DE.utf8", "", true, true},  // empty NO_COLOR counts as unset
      {nullptr, "C.Utf-8", "C", "1", true, false},
      {"C", "en_US.UTF-8", "en_US.UTF-8", "yes", false, false},  // LC_ALL wins
      {"", "", "fr_FR.UTF8", nullptr, true, true},               // empty ones are skipped
      {nullptr, nullptr, "en_US.ISO-8859-1", nullptr, false, true},
      {nullptr, nullptr, nullptr, nullptr, false, true},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang ? c.lang : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-"));
    Environment env;
    env.set("LC_ALL", c.lc_all);
    env.set("LC_CTYPE", c.lc_ctype);
    env.set("LANG", c.lang);
    env.set("NO_COLOR", c.no_color);
    env.set("TERM", "dumb");
    const Console console = Console::for_process();
    EXPECT_EQ(console.options().utf8, c.utf8);
    EXPECT_EQ(console.options().color, c.color);
    EXPECT_FALSE(console.is_terminal()) << "TERM=dumb is no terminal";
  }
  Environment env;
  env.set("TERM", nullptr);
  EXPECT_FALSE(Console::for_process().is_terminal()) << "no TERM is no terminal";
}

}  // namespace
}  // namespace korvex::platform

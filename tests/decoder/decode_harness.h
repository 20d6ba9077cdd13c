// Runs the decode job in-process on the part files of the current directory, as the command
// driver would call it, and reads the statistics panel back from its plain-text output.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "decoder/decode_run.h"
#include "parts/exit_code.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "repair/table_file.h"
#include "support/captured_console.h"

namespace korvex::decoder::testing {

struct DecodeOptions {
  std::string base = "REPORT";
  bool merge = false;
  bool terminal = false;   // the console speaks ANSI
  std::string keys;        // answers to overwrite prompts
  bool table_file = true;  // KORVEX.OVL in the current directory
};

struct DecodeOutcome {
  int code = -1;       // the job's result, or the exit code of the fatal end
  bool fatal = false;  // ended through end_run
  std::string out;
  std::string err;
};

inline void write_table_file(const std::string& path) {
  static constexpr auto TABLE = repair::make_table_file();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(TABLE.data()), TABLE.size());
}

// Decodes BASE.L01 (with BASE.C01 beside it when it exists) in the current directory, as
// "korvex BASE" does.
inline DecodeOutcome decode_here(const DecodeOptions& options = {}) {
  if (options.table_file) write_table_file("KORVEX.OVL");
  DecodeOutcome outcome;
  support::CapturedConsole captured(platform::ConsoleOptions{.terminal = options.terminal},
                                    options.keys);
  {
    DecodeJob job;
    job.base_name = options.base;
    job.merge = options.merge;
    job.buffer_size = 8192;
    try {
      outcome.code = static_cast<int>(decode_run(job, captured.console()));
    } catch (const parts::FatalExit& fatal) {
      outcome.code = static_cast<int>(fatal.code);
      outcome.fatal = true;
    }
  }
  outcome.out = captured.out();
  outcome.err = captured.err();
  return outcome;
}

// The values of the plain-text panel that a run without terminal prints at its end.
struct PanelValues {
  unsigned corruptions = 0, gaps = 0, skipped = 0;
  unsigned repetitions = 0, missing = 0, duplicate = 0;
  unsigned random = 0, corrected = 0, uncorrected = 0;
  unsigned total = 0;
  bool operator==(const PanelValues&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PanelValues& v) {
  return out << "{corruptions " << v.corruptions << ", gaps " << v.gaps << ", skipped " << v.skipped
             << ", repetitions " << v.repetitions << ", missing " << v.missing << ", duplicate "
             << v.duplicate << ", random " << v.random << ", corrected " << v.corrected
             << ", uncorrected " << v.uncorrected << ", total " << v.total << "}";
}

inline unsigned panel_number(const std::string& out, const char* label) {
  std::smatch match;
  if (!std::regex_search(out, match, std::regex(std::string(label) + R"(\s*(\d+))"))) {
    ADD_FAILURE() << "no \"" << label << "\" in the panel:\n" << out;
    return 0;
  }
  return static_cast<unsigned>(std::stoul(match[1]));
}

inline PanelValues read_panel(const std::string& out) {
  PanelValues v;
  v.corruptions = panel_number(out, R"( Line Corruptions \.\.)");
  v.gaps = panel_number(out, R"(  Line Gaps \.+)");
  v.skipped = panel_number(out, R"(  Lines Skipped \.+)");
  v.repetitions = panel_number(out, R"( Line Repetitions \.\.)");
  v.missing = panel_number(out, R"(  Missing Bytes Inserted)");
  v.duplicate = panel_number(out, R"(  Duplicate Bytes \.\.)");
  v.random = panel_number(out, R"( Random Bytes Remvd:)");
  v.corrected = panel_number(out, R"(  Bit Errors Corrected \.\.)");
  v.uncorrected = panel_number(out, R"(  Bit Errors Uncorr\.)");
  v.total = panel_number(out, R"( Errors Total \.+)");
  return v;
}

}  // namespace korvex::decoder::testing

// Detection of a file's mail path: the evidence of each step in its first lines (quote
// prefixes, quoted-printable escapes, UTF-8 sequences), then trials that count the lines that
// match their check after each way of undoing.
#include "mailpath/path_detection.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/char_classes.h"
#include "mailpath/line_undoing.h"
#include "mailpath/quoted_printable.h"

namespace korvex::mailpath {

namespace {

// The lines looked at: enough to pass a long mail header and see the part's lines after it.
constexpr std::size_t MAX_SAMPLE_LINES = 400;
// UTF-8 sequences of two or three bytes that must stand in the lines before a set is tried, and
// the part of the bytes above 0x7F that they must hold: in converted lines all of them, in 8-bit
// lines as sent about a fifth (where a byte of 0xC2 to 0xEF happens to precede the right ones).
constexpr int MIN_UTF8_SEQUENCES = 8;
constexpr int UTF8_SHARE_PERCENT = 90;
constexpr long UTF8_EVIDENCE_BYTES = 512;
// Lines of a part's length, without a byte above 0x7F, that tell of a 7-bit path.
constexpr int MIN_SEVEN_BIT_LINES = 3;
// A trial that has restored this many lines has shown its way of undoing: it stops there, so
// that the parts of a long sequence cost a few lines of trial each.
constexpr int CONVINCING_LINES = 16;

// The lines of a sample, in the bytes of the sample.
using Lines = std::vector<std::span<const std::uint8_t>>;

// What one trial of a way of undoing gave on the sample.
struct Trial {
  MailPath path;
  int restored = 0;           // lines that match their check
  int line_sized = 0;         // lines of a part's length, damaged or not
  int high_bytes = 0;         // bytes above 0x7F in the undone lines
  std::map<int, int> widths;  // first-piece lengths of the pieces joined by their check
  int fed = 0;                // sample lines undone before the trial stopped
};

// Whether `a` restored more lines than `b`, or as many from fewer lines of the sample (both may
// have stopped at CONVINCING_LINES).
bool restores_more(const Trial& a, const Trial& b) {
  return a.restored > b.restored || (a.restored == b.restored && a.fed < b.fed);
}

Trial run_trial(const Lines& lines, const MailPath& path, const CharSetDecoder* decoder,
                Joining joining = Joining::BY_CHECK) {
  Trial trial;
  trial.path = path;
  LineUndoer undoer(path, decoder, joining);
  auto count = [&trial](const std::uint8_t* line, std::size_t length, int joined_width) {
    if (passes_check(line, length)) {
      ++trial.restored;
      if (joined_width > 0) ++trial.widths[joined_width];
    }
    if (length + 1 >= SENT_LINE_CHARS && length <= SENT_LINE_CHARS + 1) ++trial.line_sized;
    trial.high_bytes += static_cast<int>(
        std::count_if(line, line + length, [](std::uint8_t c) { return !codec::is_ascii(c); }));
  };
  for (const auto& line : lines) {
    if (trial.restored >= CONVINCING_LINES) return trial;
    undoer.feed(line, count);
    ++trial.fed;
  }
  undoer.finish(count);
  return trial;
}

// The most common quote prefix, when at least half of the lines that hold anything begin with
// it. A line without a prefix after one that ends in "=" is not counted: it may continue a soft
// line break of quoted-printable, which a reply quoted before its encoding leaves without the
// prefix. One with a prefix always counts: the pieces of lines quoted and then wrapped are half
// of them prefixed, and a piece that ends in "=" by chance must not tip that below half.
std::string common_quote_prefix(const Lines& lines) {
  std::map<std::string, int> prefixes;
  int non_empty = 0;
  bool continues = false;
  for (const auto& line : lines) {
    const std::string_view prefix = quote_prefix_of(line);
    const bool counted = !line.empty() && (!continues || !prefix.empty());
    continues = !line.empty() && line.back() == '=';
    if (!counted) continue;
    ++non_empty;
    if (!prefix.empty()) ++prefixes[std::string(prefix)];
  }
  std::string best;
  int best_count = 0;
  for (const auto& [prefix, count] : prefixes) {
    if (count > best_count) {
      best = prefix;
      best_count = count;
    }
  }
  return best_count * 2 >= non_empty && best_count >= MIN_RESTORED_LINES ? best : std::string();
}

// Whether the lines, with the quote prefix removed and quoted-printable decoded as the
// character-set step sees them, are UTF-8: enough sequences, and nearly all bytes above 0x7F
// in one.
bool holds_utf8(const Lines& lines, const MailPath& path) {
  MailPath before_sets = path;
  before_sets.char_set.reset();
  long sequences = 0;
  long in_sequences = 0;
  long high_bytes = 0;
  LineUndoer undoer(before_sets, nullptr, Joining::NONE);
  auto count = [&](const std::uint8_t* line, std::size_t length, int) {
    for (std::size_t at = 0; at < length;) {
      if (codec::is_ascii(line[at])) {
        ++at;
        continue;
      }
      const Utf8Sequence sequence = utf8_sequence_at(line + at, length - at);
      const auto step = static_cast<std::size_t>(sequence.length > 0 ? sequence.length : 1);
      high_bytes += static_cast<long>(step);
      if (sequence.length > 0) {
        ++sequences;
        in_sequences += sequence.length;
      }
      at += step;
    }
  };
  // A few hundred bytes above 0x7F tell UTF-8 from 8-bit text: in UTF-8 all of them stand in
  // sequences, in 8-bit text about a fifth.
  for (const auto& line : lines) {
    if (high_bytes >= UTF8_EVIDENCE_BYTES) break;
    undoer.feed(line, count);
  }
  undoer.finish(count);
  return sequences >= MIN_UTF8_SEQUENCES && in_sequences * 100 >= high_bytes * UTF8_SHARE_PERCENT;
}

bool mostly_quoted_printable(const Lines& lines, const std::string& prefix) {
  int non_empty = 0;
  int quoted = 0;
  for (auto line : lines) {
    if (!prefix.empty() && line.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), line.begin())) {
      line = line.subspan(prefix.size());
    }
    if (line.empty()) continue;
    ++non_empty;
    if (looks_quoted_printable(line.data(), line.size())) ++quoted;
  }
  return quoted >= MIN_RESTORED_LINES && quoted * 2 >= non_empty;
}

// The wrap width of a trial: the most common length of the first pieces it joined, when it
// joined several lines.
int wrap_width_of(const Trial& trial) {
  int width = 0;
  int joined = 0;
  int most = 0;
  for (const auto& [w, count] : trial.widths) {
    joined += count;
    if (count > most) {
      most = count;
      width = w;
    }
  }
  return joined >= MIN_RESTORED_LINES ? width : 0;
}

// The first lines of a sample, past a byte-order mark, and what reading them showed: the mark and
// doubled line ends, which every way of undoing keeps.
struct SampleLines {
  MailPath as_read;
  Lines lines;
};

SampleLines read_lines(std::span<const std::uint8_t> sample, bool whole_file) {
  SampleLines sampled;
  sampled.as_read.byte_order_mark = begins_with_byte_order_mark(sample);
  if (sampled.as_read.byte_order_mark) sample = sample.subspan(BYTE_ORDER_MARK.size());
  RawLines raw(sample);
  for (std::span<const std::uint8_t> line;
       sampled.lines.size() < MAX_SAMPLE_LINES && raw.next(line, whole_file);) {
    sampled.lines.push_back(line);
  }
  sampled.as_read.doubled_line_ends = raw.saw_doubled_line_end();
  return sampled;
}

// Whether a trial shows its way of undoing: several lines, more than as read, and most of the
// lines of a line's length. A wrong way of undoing restores a line by chance now and then, never
// most of them.
bool believed(const Trial& trial, const Trial& as_read) {
  return trial.restored >= MIN_RESTORED_LINES && trial.restored > as_read.restored &&
         trial.restored * 2 >= trial.line_sized;
}

// What a believed trial tells: its way of undoing, wrapped at the width of the pieces it joined.
Detection detection_of(const Trial& trial) {
  Detection detection;
  detection.path = trial.path;
  detection.path.wrap_width = wrap_width_of(trial);
  if (detection.path.wrap_width == 0) detection.path.wrapped_in_utf8 = false;
  detection.restored_lines = trial.restored;
  return detection;
}

// The trial of the mail path of the part before in the same source, which most likely went the
// same way, with the width of its wrap found anew; none when its set cannot be converted.
std::optional<Trial> trial_of_expected(const SampleLines& sampled, const MailPath& expected,
                                       CharSetDecoders& decoders) {
  MailPath path = expected;
  path.byte_order_mark = sampled.as_read.byte_order_mark;
  path.doubled_line_ends = sampled.as_read.doubled_line_ends;
  path.wrap_width = 0;
  const CharSetDecoder* decoder = path.char_set ? decoders.get(*path.char_set) : nullptr;
  if (path.char_set && decoder == nullptr) return std::nullopt;
  return run_trial(sampled.lines, path, decoder);
}

// The trials that the evidence of the lines calls for: their quote prefix and quoted-printable,
// and when they hold UTF-8, each set with the pieces joined after and before the conversion back.
struct EvidenceTrials {
  Trial best;         // the trial that restored most
  bool utf8 = false;  // the lines held UTF-8
};

EvidenceTrials trials_by_evidence(const SampleLines& sampled, CharSetDecoders& decoders) {
  MailPath path = sampled.as_read;
  path.quote_prefix = common_quote_prefix(sampled.lines);
  path.quoted_printable = mostly_quoted_printable(sampled.lines, path.quote_prefix);
  EvidenceTrials trials;
  trials.best = run_trial(sampled.lines, path, nullptr);
  trials.utf8 = holds_utf8(sampled.lines, path);
  if (!trials.utf8) return trials;
  for (CharSet set : CHAR_SETS) {
    const CharSetDecoder* decoder = decoders.get(set);
    if (decoder == nullptr) continue;
    path.char_set = set;
    // Lines wrapped before their conversion to UTF-8 are joined after the conversion back,
    // lines wrapped after it before.
    for (const bool wrapped_in_utf8 : {false, true}) {
      path.wrapped_in_utf8 = wrapped_in_utf8;
      Trial trial = run_trial(sampled.lines, path, decoder);
      if (restores_more(trial, trials.best)) trials.best = std::move(trial);
    }
  }
  return trials;
}

// Why no way of undoing restored the lines, when the lines tell.
PathFault fault_of(const EvidenceTrials& trials) {
  const Trial& best = trials.best;
  if (trials.utf8) return PathFault::UNKNOWN_CHAR_SET;
  if (best.high_bytes == 0 && best.line_sized >= MIN_SEVEN_BIT_LINES && best.restored == 0) {
    return PathFault::EIGHTH_BIT_CLEARED;
  }
  return PathFault::NONE;
}

}  // namespace

const CharSetDecoder* CharSetDecoders::get(CharSet set) {
  const auto index = static_cast<std::size_t>(set);
  if (!tried_[index]) {
    tried_[index] = true;
    decoders_[index] = CharSetDecoder::make(set);
  }
  return decoders_[index] ? &*decoders_[index] : nullptr;
}

bool arrived_as_sent(std::span<const std::uint8_t> block, bool* doubled_line_ends) {
  RawLines lines(block);
  std::span<const std::uint8_t> line;
  int restored = 0;
  while (lines.next(line, false)) {
    if (passes_check(line.data(), line.size()) && ++restored >= MIN_RESTORED_LINES) {
      if (doubled_line_ends != nullptr) *doubled_line_ends = lines.saw_doubled_line_end();
      return true;
    }
  }
  return false;
}

Detection detect_mail_path(std::span<const std::uint8_t> sample, bool whole_file,
                           CharSetDecoders& decoders, const MailPath* expected) {
  const SampleLines sampled = read_lines(sample, whole_file);
  const Trial as_read = run_trial(sampled.lines, sampled.as_read, nullptr, Joining::NONE);
  Detection detection;
  detection.path = sampled.as_read;
  detection.restored_lines = as_read.restored;
  if (as_read.restored >= MIN_RESTORED_LINES) return detection;
  if (expected != nullptr && expected->rewrites_lines()) {
    const std::optional<Trial> trial = trial_of_expected(sampled, *expected, decoders);
    if (trial && believed(*trial, as_read)) return detection_of(*trial);
  }
  const EvidenceTrials trials = trials_by_evidence(sampled, decoders);
  if (believed(trials.best, as_read)) return detection_of(trials.best);
  detection.fault = fault_of(trials);
  return detection;
}

}  // namespace korvex::mailpath

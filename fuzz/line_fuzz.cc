// Fuzz target for the per-line work of a decoding run: decode_line in both modes and the three
// repairs, on arbitrary lines of up to 200 bytes, in the buffers their callers hand them.
//
// Property: nothing reads or writes outside those buffers; a repair that fails leaves the line and
// the counters as they were, one that succeeds changes one character (inserted, removed or
// corrected), counts it once and leaves a line that matches its check; the computed searches
// agree with the plain ones; and a decoded line encodes back to its sequence value and payload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec/alphabet.h"
#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "fuzz_support.h"
#include "platform/paths.h"
#include "repair/bit_error.h"
#include "repair/counters.h"
#include "repair/extra_byte.h"
#include "repair/missing_byte.h"
#include "repair/table_file.h"

namespace {

using namespace korvex;
using fuzz::require;
using repair::Counter;
using repair::Counters;

constexpr std::size_t LONGEST_LINE_INPUT = 200;
constexpr int SLOT_SIZE = 155;  // the decoder's line slots and probe buffer
constexpr int READ_LIMIT = SLOT_SIZE - 1;
// The least that correct_bit_error and insert_missing_byte take: a whole line and its terminator.
constexpr int CORRECT_BUFFER = codec::LINE_LENGTH + 1;
constexpr int REMOVE_BUFFER = codec::LINE_BUFFER_SIZE;  // the least that remove_extra_byte takes
// One input in this many also runs the plain search for a missing byte (0.6 million register
// steps when nothing matches) against the computed one.
constexpr std::uint32_t REFERENCE_RATE = 128;

// A heap buffer of exactly `size` bytes, so that AddressSanitizer sees any access beyond it.
struct Buffer {
  explicit Buffer(int n) : bytes(new std::uint8_t[n]), size(n) {}
  Buffer(const Buffer& other) : Buffer(other.size) {
    std::memcpy(bytes.get(), other.bytes.get(), size);
  }
  std::uint8_t* get() const { return bytes.get(); }
  bool same(const Buffer& other) const {
    return size == other.size && std::memcmp(get(), other.get(), size) == 0;
  }

  std::unique_ptr<std::uint8_t[]> bytes;
  int size;
};

// `length` characters from the input (repeated when it is shorter), the terminator after them
// when there is room, and a filler byte in the rest of the buffer.
Buffer line_from(const std::uint8_t* data, std::size_t size, int length, int buffer_size) {
  Buffer line(buffer_size);
  std::memset(line.get(), 0xA5, buffer_size);
  for (int i = 0; i < length; ++i) line.get()[i] = size == 0 ? 0 : data[i % size];
  if (length < buffer_size) line.get()[length] = 0;
  return line;
}

// Counts of all counters but `changed` stay; `changed` grows by `by`.
void require_counts(const Counters& before, const Counters& after, Counter changed, int by,
                    const char* what) {
  for (int c = 0; c < repair::COUNTER_COUNT; ++c) {
    const int expected = before.values[c] + (c == static_cast<int>(changed) ? by : 0);
    require(after.values[c] == expected, what);
  }
}

bool is_alphabet_byte(std::uint8_t byte) { return codec::in_alphabet(byte); }

// insert_missing_byte on a 79-character line in `line`: on success one alphabet character is
// inserted, in the content or among the check characters, and the line matches its check; on
// failure nothing changes.
void check_insert(Buffer& line, bool with_reference) {
  const Buffer before = line;
  const repair::MissingByte computed = repair::find_missing_byte(before.get());
  if (with_reference) {
    const repair::MissingByte plain = repair::find_missing_byte_reference(before.get());
    require(computed.column == plain.column && computed.byte == plain.byte,
            "find_missing_byte differs from the plain search");
  }
  Counters counters;
  const repair::MissingByteRepair result = repair::insert_missing_byte(line.get(), counters);
  if (result == repair::MissingByteRepair::NO_MATCH) {
    require(computed.column == -1, "insert_missing_byte failed where the search found a byte");
    require(line.same(before), "a failed insert_missing_byte changed the line");
    require_counts(Counters{}, counters, Counter::MISSING_BYTES_INSERTED, 0,
                   "counters on no match");
    return;
  }
  require(result == repair::MissingByteRepair::INSERTED, "insert_missing_byte gave no result");
  require_counts(Counters{}, counters, Counter::MISSING_BYTES_INSERTED, 1,
                 "counters on an insertion");
  const int p = computed.column;
  require(p >= 0 && p < codec::NEWLINE_COLUMN, "inserted outside the content and check characters");
  require(line.get()[p] == computed.byte && is_alphabet_byte(computed.byte),
          "the inserted byte is not the one found, or not in the alphabet");
  require(std::memcmp(line.get(), before.get(), p) == 0, "columns before the insertion changed");
  require(
      std::memcmp(line.get() + p + 1, before.get() + p, codec::MISSING_LINE_LENGTH + 1 - p) == 0,
      "columns after the insertion did not move by one");
  require(line.get()[codec::LINE_LENGTH] == 0, "no terminator after the repaired line");
  require(codec::matches_check(line.get()), "the repaired line fails its check");
  const int tail = codec::LINE_LENGTH + 1;
  require(std::memcmp(line.get() + tail, before.get() + tail, line.size - tail) == 0,
          "insert_missing_byte wrote past the terminator");
}

// remove_extra_byte on an 81-character line in `line`, against the plain search.
void check_remove(Buffer& line) {
  const Buffer before = line;
  const repair::ExtraByte computed = repair::find_extra_byte(before.get());
  const repair::ExtraByte plain = repair::find_extra_byte_reference(before.get());
  require(computed.column == plain.column && computed.repair == plain.repair,
          "find_extra_byte differs from the plain search");
  Counters counters;
  const repair::ExtraByteRepair result = repair::remove_extra_byte(line.get(), counters);
  require(result == computed.repair, "remove_extra_byte disagrees with find_extra_byte");
  if (result == repair::ExtraByteRepair::NO_MATCH) {
    require(computed.column == -1, "remove_extra_byte failed where the search found a column");
    require(line.same(before), "a failed remove_extra_byte changed the line");
    require_counts(Counters{}, counters, Counter::DUPLICATE_BYTES, 0, "counters on no match");
    return;
  }
  const bool duplicate = result == repair::ExtraByteRepair::DUPLICATE_REMOVED;
  require(duplicate || result == repair::ExtraByteRepair::RANDOM_REMOVED,
          "remove_extra_byte gave no result");
  require_counts(Counters{}, counters,
                 duplicate ? Counter::DUPLICATE_BYTES : Counter::RANDOM_BYTES_REMOVED, 1,
                 "counters on success");
  const int k = computed.column;
  require(k >= 0 && k < codec::EXTRA_LINE_LENGTH, "removed outside the line");
  if (duplicate) require(before.get()[k] == before.get()[k + 1], "a duplicate that is none");
  require(std::memcmp(line.get(), before.get(), k) == 0, "columns before the removal changed");
  require(std::memcmp(line.get() + k, before.get() + k + 1, codec::EXTRA_LINE_LENGTH - k) == 0,
          "columns after the removal did not move by one");
  require(codec::matches_check(line.get()), "the repaired line fails its check");
  const int tail = codec::EXTRA_LINE_LENGTH + 1;
  require(std::memcmp(line.get() + tail, before.get() + tail, line.size - tail) == 0,
          "remove_extra_byte wrote past the line");
}

// The columns in which `line` differs from `before`: exactly one, in `range_end` columns, and the
// result matches its check.
void require_one_column_put_right(const Buffer& line, const Buffer& before, int range_end) {
  int changed = 0;
  for (int c = 0; c < line.size; ++c) {
    if (line.get()[c] == before.get()[c]) continue;
    require(c < range_end, "a bit error corrected outside the columns it may lie in");
    ++changed;
  }
  require(changed == 1, "a bit-error correction changed other than one column");
  require(codec::matches_check(line.get()), "the corrected line fails its check");
}

// correct_bit_error on an 80-character line in `line`, with the table loaded and with the table
// switched off (only an altered check character can then be put right).
void check_correct(Buffer& line) {
  const Buffer before = line;
  {
    Counters counters;
    repair::BitTable off;
    off.bit_correction_off = true;
    repair::RepairContext context{counters, off, fuzz::table_file()};
    Buffer copy = line;
    const repair::BitErrorRepair result = repair::correct_bit_error(copy.get(), context);
    require(!off.loaded(), "the table was loaded although correction is off");
    if (codec::matches_check(before.get())) {
      require(result == repair::BitErrorRepair::NOT_NEEDED, "result on a match, table off");
    } else if (result == repair::BitErrorRepair::CORRECTED) {
      require_one_column_put_right(copy, before, codec::CHECK_COLUMN + codec::CHECK_CHARS);
      require(std::memcmp(copy.get(), before.get(), codec::CHECK_COLUMN) == 0,
              "the content changed with the table off");
    } else {
      require(result == repair::BitErrorRepair::NO_TABLE, "result with the table off");
      require(copy.same(before), "correct_bit_error changed a line it did not correct");
    }
  }
  Counters counters;
  repair::RepairContext context{counters, fuzz::loaded_table(), fuzz::table_file()};
  const repair::BitErrorRepair result = repair::correct_bit_error(line.get(), context);
  if (result == repair::BitErrorRepair::NOT_NEEDED) {
    require(codec::matches_check(before.get()), "a line that fails its check was passed");
    require(line.same(before), "correct_bit_error changed a matching line");
    require_counts(Counters{}, counters, Counter::BIT_ERRORS_CORRECTED, 0, "counters on a match");
    return;
  }
  if (result == repair::BitErrorRepair::NOT_LISTED) {
    require(line.same(before), "an uncorrected line was changed");
    require_counts(Counters{}, counters, Counter::BIT_ERRORS_UNCORRECTED, 1,
                   "counters on no correction");
    return;
  }
  require(result == repair::BitErrorRepair::CORRECTED, "correct_bit_error gave no correction");
  require_counts(Counters{}, counters, Counter::BIT_ERRORS_CORRECTED, 1,
                 "counters on a correction");
  require_one_column_put_right(line, before, codec::CHECK_COLUMN + codec::CHECK_CHARS);
}

// decode_line in both modes on the 76 columns it reads, and the codec's round trip from the
// decoded payload.
void check_decode(const std::uint8_t* data, std::size_t size) {
  Buffer text = line_from(data, size, codec::CONTENT_COLUMNS, codec::CONTENT_COLUMNS);
  Buffer data_line = text;
  const Buffer received = text;

  const std::uint16_t text_value = codec::decode_line(codec::LineMode::TEXT, text.get());
  require(std::memcmp(text.get() + codec::PAYLOAD_COLUMN, received.get() + codec::PAYLOAD_COLUMN,
                      codec::PAYLOAD_BYTES) == 0,
          "text-mode decoding changed the text");
  codec::encode_line(codec::LineMode::TEXT, text.get(), text_value);
  require(codec::decode_line(codec::LineMode::TEXT, text.get()) == text_value,
          "a text line does not decode to the value it was encoded with");

  const std::uint16_t data_value = codec::decode_line(codec::LineMode::DATA, data_line.get());
  require(data_value < 2 * codec::DATA_SEQUENCE_LIMIT, "data-mode result of 16384 or more");
  const auto sequence = static_cast<std::uint16_t>(data_value % codec::DATA_SEQUENCE_LIMIT);
  const Buffer payload = data_line;
  codec::encode_line(codec::LineMode::DATA, data_line.get(), sequence);
  require(codec::decode_line(codec::LineMode::DATA, data_line.get()) == sequence,
          "a data line does not decode to the value it was encoded with");
  require(std::memcmp(data_line.get() + codec::PAYLOAD_COLUMN,
                      payload.get() + codec::PAYLOAD_COLUMN, codec::PAYLOAD_BYTES) == 0,
          "a data line does not decode to the payload it was encoded with");
}

// The line source's way: the line as read (at most 154 characters) in a 155-byte slot, the
// repair chosen by its length, then decoding in data mode.
void reader_path(const std::uint8_t* data, std::size_t size, bool with_reference) {
  const int length = static_cast<int>(std::min<std::size_t>(size, READ_LIMIT));
  Buffer slot(SLOT_SIZE);
  std::memset(slot.get(), 0, SLOT_SIZE);
  std::memcpy(slot.get(), data, length);
  switch (length) {
    case codec::MISSING_LINE_LENGTH:
      check_insert(slot, with_reference);
      break;
    case codec::EXTRA_LINE_LENGTH:
      check_remove(slot);
      break;
    case codec::LINE_LENGTH:
      check_correct(slot);
      break;
    default:
      break;
  }
  Buffer text = slot;
  codec::decode_line(codec::LineMode::TEXT, text.get());
  codec::decode_line(codec::LineMode::DATA, slot.get());
}

std::uint32_t input_hash(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > LONGEST_LINE_INPUT) return -1;
  const bool with_reference = input_hash(data, size) % REFERENCE_RATE == 0;
  reader_path(data, size, with_reference);

  // Each repair also on the least buffer it takes, whatever the input's length.
  Buffer missing = line_from(data, size, codec::MISSING_LINE_LENGTH, CORRECT_BUFFER);
  check_insert(missing, with_reference);
  Buffer extra = line_from(data, size, codec::EXTRA_LINE_LENGTH, REMOVE_BUFFER);
  check_remove(extra);
  Buffer altered = line_from(data, size, codec::LINE_LENGTH, CORRECT_BUFFER);
  check_correct(altered);
  check_decode(data, size);
  return 0;
}

// The parts of one source, one after the other: each part's header taken (or the part placed by
// its number when its header was lost), the next part found through the catalog when one ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "decoder/decode_events.h"
#include "decoder/line_source.h"
#include "decoder/part_catalog.h"
#include "decoder/sequencer.h"
#include "mailpath/mail_path.h"
#include "parts/header_line.h"
#include "platform/files.h"
#include "repair/bit_error.h"

namespace korvex::decoder {

// The header fields that every header taken overwrites, whichever source it belongs to: a header
// whose fields do not all parse keeps these, and the request and the merge file take them.
struct SharedHeaderFields {
  std::int32_t file_size = 0;
  std::uint16_t lines_per_part = 0;
};

// What the sources of a run share while they read.
struct SourceContext {
  PartCatalog& catalog;
  SharedHeaderFields& shared;
  repair::RepairContext& repairs;
  DecodeEvents& events;
};

// Feeds the sequencer the lines of a source's parts. Parts that do not exist or belong to
// another version are passed over; their lines are then missing from the source.
class PartSequence {
 public:
  // A source whose parts are named after `first_name` ("REPORT.L01"). With `manifest`, it is the
  // recovery files', whose manifest lines are taken there.
  PartSequence(SourceId id, std::string first_name, SourceContext context,
               ReceivedManifest* manifest = nullptr);

  // The header of the first part, read from `stream` (its file, just opened; its mail path is
  // undone first) and not taken yet: the first headers of a run are compared first. None when
  // the file holds no header (reported), or holds a file of another kind, whose lines the source
  // does not read (first_part_readable() is false then).
  std::optional<parts::PartHeader> read_first_header(platform::LineReader stream);
  bool first_part_readable() const { return first_stream_.has_value(); }
  // The source reads the first part from where its header was read (or where the search for it
  // ended), under `header`.
  NextPart take_first(const parts::PartHeader& header);
  // The first part is missing: the source takes `header`, rebuilt for it, and opens the next.
  NextPart take_missing_first(const parts::PartHeader& header);
  // The first part belongs to another version: reported and passed over, the next part opened.
  NextPart pass_over_first();
  // Opens the first part of a source that has none open yet (a name numbered 0 before it).
  NextPart open_first() { return open_next_part(); }

  // The sequencer's feed (see LineFeed): the next line of the part read now, or after its end
  // the part that follows.
  SourceLine next_line(LineBuffer& line, ReadMode mode) {
    SourceLine read = part_->read(line, mode);
    if (read.kind == LineKind::END_OF_FILE && part_->boundary_lost()) {
      context_.events.part_boundary_lost(id_, name_);
    }
    if (read.kind == LineKind::TRAILER || read.kind == LineKind::END_OF_FILE) {
      read.next = part_ended(read.kind == LineKind::TRAILER);
    } else if (read.kind == LineKind::HEADER) {
      read = header_among_lines(line);
    }
    return read;
  }

  // What the source's parts must agree with; set by the run once the first headers are read.
  PartVersion& version() { return version_; }
  // The header taken last (only part_number and first_line changed for a part placed without
  // header), and whether one has been taken.
  const parts::PartHeader& header() const { return header_; }
  bool header_taken() const { return header_taken_; }
  // The part read now, or tried last.
  const std::string& name() const { return name_; }

 private:
  parts::PartHeader in_force() const;
  // Where the data lines of the part read now lie.
  PartLines part_lines() const;
  PartRequest request(const parts::PartHeader& in_force);
  // Takes `header` as the header of the part read now: its fields become the source's, file_size
  // and lines_per_part the shared ones, and a version without lines per part takes them.
  NextPart take_header(const parts::PartHeader& header);
  NextPart take_found(FoundPart part);
  // Closes the part read now and opens the next one that exists and is of the version.
  NextPart open_next_part();
  // After a trailer: the part after it from further on in the same file, when it is there.
  std::optional<NextPart> continue_in_file();
  // The part read now has ended (with its trailer, or at its end of file): the next one.
  NextPart part_ended(bool after_trailer);
  // Reads the rest of the file as the part of `header`, which stood in it.
  NextPart read_on_as(const parts::PartHeader& header);
  // A header line met among the part's lines: the part's end (TRAILER, its next part found) when
  // it is a later part's of the version, else a line of nothing (UNUSABLE).
  SourceLine header_among_lines(const LineBuffer& line);

  SourceId id_;
  std::string name_;
  SourceContext context_;
  ReceivedManifest* manifest_;
  std::optional<LineSource> part_;
  std::optional<platform::LineReader> first_stream_;  // the first part, until its header is taken
  parts::PartHeader header_;
  bool header_taken_ = false;
  PartVersion version_;
  mailpath::MailPath mail_path_;  // what the mail path did to the file opened last
};

static_assert(LineFeed<PartSequence>);

// One source of a run: its parts, and the reader that puts their lines in order.
struct Source {
  Source(SourceId id, std::string first_name, SourceContext context,
         ReceivedManifest* manifest = nullptr)
      : parts(id, std::move(first_name), context, manifest) {}

  bool active() const { return sequencer.state() != ReaderState::ENDED; }
  // See Sequencer::deliver.
  std::int64_t deliver(std::int64_t wanted, repair::Counters& counters) {
    return sequencer.deliver(wanted, parts, counters);
  }
  const LineSlot& line() const { return sequencer.current_slot(); }

  PartSequence parts;
  Sequencer sequencer;
};

}  // namespace korvex::decoder

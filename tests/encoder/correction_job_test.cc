// The correction job run in-process on request files written in the decoder's layout: which
// lines the correction parts carry, how parts split, and every refusal before a file is made.
#include "encoder/correction_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "encoder/request_writer.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/header_line.h"
#include "platform/dos_time.h"
#include "support/captured_console.h"
#include "support/part_file_reader.h"
#include "support/sample_data.h"
#include "support/sample_header.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace korvex::encoder {
namespace {

// The command that gives REPORT.TXT back the date 2023-05-06 10:20:30, in the system's shell.
#ifdef _WIN32
constexpr const char* SET_DATE_COMMAND =
    "(Get-Item -LiteralPath 'REPORT.TXT').LastWriteTime = '2023-05-06 10:20:30'";
#else
constexpr const char* SET_DATE_COMMAND = "touch -d '2023-05-06 10:20:30' 'REPORT.TXT'";
#endif

using support::read_part;
using support::ReadLine;
using support::ReadPart;

// Drives the correction job on a request file and a data file in a temporary directory and
// compares its exit code, console text and parts with what the request asked for. A test has
// data_file write the data and return a matching request, alters that request, hands it to answer,
// and reads the resulting parts through carried. The members are the link between these steps:
// bytes_ holds the data that carried compares with, and out_ and err_ hold the text of the latest
// run. So data_file must come before carried, and a second data_file or answer replaces what the
// one before left.
class CorrectionJobTest : public ::testing::Test {
 protected:
  // A data file REPORT.TXT of `size` bytes, and the contents of a request that fit it.
  RequestContents data_file(std::size_t size, const std::string& path = "REPORT.TXT") {
    // Kept after writing because carried checks the payloads against these bytes. A later
    // data_file call replaces them, so parts made from the earlier data must be checked before it.
    bytes_ = support::sample_bytes(size, 3);
    dir_.write(path, bytes_);
    RequestContents asked;
    // The stamp is read back from the file just written, so an unaltered request agrees with the
    // file on disk. Tests for a modified file start from this match and move one side.
    asked.file_stamp = *platform::file_dos_stamp(path);
    asked.file_size = static_cast<std::int32_t>(size);
    return asked;
  }

  // Writes the request over any earlier REPORT.ERR, so one test can run several requests in turn.
  int answer(const RequestContents& asked, const std::string& directory = "") {
    dir_.write("REPORT.ERR", request_file_bytes(asked));
    return answer_file(directory);
  }

  // Runs the job on whatever REPORT.ERR holds, which lets a test damage the file's bytes first.
  // The file must exist, since the opened reader is used without a check.
  int answer_file(const std::string& directory = "") {
    support::CapturedConsole console;
    auto reader = platform::LineReader::open("REPORT.ERR", 4096);
    CorrectionJob job{"REPORT.ERR", std::move(*reader), directory, 4096};
    int code = 0;
    try {
      // The job can end in two ways, by returning an exit code or by throwing FatalExit. Both
      // become one int, so tests compare refusals and successes alike.
      code = static_cast<int>(answer_request(job, console.console()));
    } catch (const parts::FatalExit& e) {
      code = static_cast<int>(e.code);
    }
    // Collected after the try block, so the text printed before a fatal end is kept too.
    out_ = console.out();
    err_ = console.err();
    return code;
  }

  // The line numbers that correction part `name` carries, each checked against the data file.
  std::vector<std::int32_t> carried(const std::string& name) {
    // The same checks run for several part names in one test, and the trace tells which part
    // failed. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    SCOPED_TRACE(name);
    const ReadPart p = read_part(dir_.read(name));
    EXPECT_TRUE(p.well_formed) << p.fault;
    EXPECT_EQ(p.header.tag, "COR");
    return support::carried_lines(p, bytes_);
  }

  // Made the current directory, so bare names such as REPORT.ERR in the job and in the tests refer
  // to files in here. GoogleTest builds a new fixture for each test, which therefore starts with
  // an empty directory.
  support::TempDir dir_{support::TempDir::MAKE_CURRENT};
  std::string bytes_;
  std::string out_, err_;
};

TEST_F(CorrectionJobTest, DistantRangesGoIntoOnePart) {
  RequestContents asked = data_file(400 * codec::PAYLOAD_BYTES);
  // Both ends of a range belong to it, so these two ask for four lines: 5, 6, 300 and 301. That is
  // far below the 200 lines of a part, and the gap between them does not open a new one.
  asked.ranges = {{5, 6}, {300, 301}};
  ASSERT_EQ(answer(asked), 0) << err_;
  const ReadPart p = read_part(dir_.read("REPORT.C01"));
  parts::PartHeader expected;
  expected.file_name = "REPORT.TXT";
  expected.file_stamp = asked.file_stamp;
  expected.file_size = 400 * codec::PAYLOAD_BYTES;
  expected.part_number = 1;
  expected.part_count = 1;
  expected.lines_per_part = 200;
  expected.first_line = 5;
  // The moment of the run cannot be known beforehand, so it is copied from the part and the
  // comparison below says nothing about it.
  expected.creation_stamp = p.header.creation_stamp;  // the start of the run
  expected.tag = "COR";
  EXPECT_EQ(p.header, expected);
  std::vector<int> sequences;
  for (const ReadLine& line : p.lines) sequences.push_back(line.sequence);
  // A sequence is the line's distance from the part's first line, not its position in the part:
  // 300 - 5 = 295 and 301 - 5 = 296.
  EXPECT_EQ(sequences, (std::vector<int>{0, 1, 295, 296}));
  // The trailer continues after the last sequence, 296 + 1, and so is not the count of the four
  // lines carried.
  EXPECT_EQ(p.trailer.sequence, 297);
  EXPECT_EQ(carried("REPORT.C01"), (std::vector<std::int32_t>{5, 6, 300, 301}));
  EXPECT_EQ(out_, "\nwriting  'REPORT.C01'  .\n   File  'REPORT.ERR'  processed.\n");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"REPORT.C01", "REPORT.ERR", "REPORT.TXT"}));
}

TEST_F(CorrectionJobTest, FourHundredFiftyLinesSplitInsideARange) {
  RequestContents asked = data_file(600 * codec::PAYLOAD_BYTES);
  // 100 lines and 350 lines make 450. At 200 per part, the first holds 0-99 and 150-249, the
  // second 250-449 and the third the remaining 50, 450-499.
  asked.ranges = {{0, 99}, {150, 499}};
  ASSERT_EQ(answer(asked), 0) << err_;
  const std::vector<std::int32_t> first = carried("REPORT.C01");
  const std::vector<std::int32_t> second = carried("REPORT.C02");
  const std::vector<std::int32_t> third = carried("REPORT.C03");
  ASSERT_EQ(first.size(), 200u);
  // Indexes 99 and 100 are the two sides of the gap between the ranges inside the first part.
  EXPECT_EQ(first[99], 99);
  EXPECT_EQ(first[100], 150);
  EXPECT_EQ(second.front(), 250);
  EXPECT_EQ(third.front(), 450);
  EXPECT_EQ(third.size(), 50u);
  for (const char* name : {"REPORT.C01", "REPORT.C02", "REPORT.C03"}) {
    EXPECT_EQ(read_part(dir_.read(name)).header.part_count, 3) << name;
  }
  EXPECT_EQ(read_part(dir_.read("REPORT.C02")).header.first_line, 250);
  EXPECT_FALSE(dir_.exists("REPORT.C04"));
}

TEST_F(CorrectionJobTest, SevenRangesOnTwoRequestLinesIgnoreTheUnusedPairs) {
  RequestContents asked = data_file(100 * codec::PAYLOAD_BYTES);
  asked.ranges = {{0, 1}, {10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}, {60, 61}};
  asked.unused_pair = "0000050000005F";  // would be range (80, 95) if it were read
  ASSERT_EQ(answer(asked), 0) << err_;
  EXPECT_EQ(carried("REPORT.C01"),
            (std::vector<std::int32_t>{0, 1, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61}));
}

// When no line at all could be decoded, the request lists the whole file twice.
TEST_F(CorrectionJobTest, RangeRepeatedRightAfterItselfIsAnsweredOnce) {
  RequestContents asked = data_file(1000);
  // 1000 bytes fill 13 blocks of 72 and part of a fourteenth, so 0-13 is the whole file. An exact
  // repeat is accepted here, whereas a range that merely overlaps the one before is refused in
  // RefusedRequestsCreateNothing.
  asked.ranges = {{0, 13}, {0, 13}};
  ASSERT_EQ(answer(asked), 0) << err_;
  std::vector<std::int32_t> all(14);
  for (int i = 0; i < 14; ++i) all[i] = i;
  EXPECT_EQ(carried("REPORT.C01"), all);
  EXPECT_EQ(read_part(dir_.read("REPORT.C01")).header.part_count, 1);

  // With the first answer's part gone, the one read below can come from the second answer alone.
  std::filesystem::remove("REPORT.C01");
  asked = data_file(30);  // a file of one line, whose only line was missing
  asked.ranges = {{0, 0}, {0, 0}};
  ASSERT_EQ(answer(asked), 0) << err_;
  EXPECT_EQ(carried("REPORT.C01"), std::vector<std::int32_t>{0});
}

TEST_F(CorrectionJobTest, LastRangeEndingAtTheLastBlockCarriesItsRemainingBytes) {
  RequestContents asked = data_file(1000);  // blocks 0-13, the last of 64 bytes
  asked.ranges = {{12, 13}};
  ASSERT_EQ(answer(asked), 0) << err_;
  EXPECT_EQ(carried("REPORT.C01"), (std::vector<std::int32_t>{12, 13}));
}

TEST_F(CorrectionJobTest, LinesBeyondBlock8192OpenANewPartSoEverySequenceFits) {
  RequestContents asked = data_file(8300 * codec::PAYLOAD_BYTES);
  constexpr int LIMIT = codec::DATA_SEQUENCE_LIMIT;
  asked.ranges = {{0, 1}, {LIMIT - 1, LIMIT}};
  ASSERT_EQ(answer(asked), 0) << err_;
  EXPECT_EQ(carried("REPORT.C01"), (std::vector<std::int32_t>{0, 1, LIMIT - 1}));
  EXPECT_EQ(carried("REPORT.C02"), (std::vector<std::int32_t>{LIMIT}));
  EXPECT_EQ(read_part(dir_.read("REPORT.C01")).header.part_count, 2);
}

TEST_F(CorrectionJobTest, DataFileIsReadFromTheCommandLinesDirectory) {
  std::filesystem::create_directory("docs");
  RequestContents asked = data_file(300, "docs/report.txt");
  asked.ranges = {{1, 2}};
  ASSERT_EQ(answer(asked, "docs/"), 0) << err_;
  // The directory applies to the data file; the part is written to the current directory, beside
  // the request.
  EXPECT_EQ(carried("REPORT.C01"), (std::vector<std::int32_t>{1, 2}));

  // A file of the requested name in the current directory must not stand in for the one missing
  // from docs.
  dir_.write("REPORT.TXT", "not this one");
  std::filesystem::remove("docs/report.txt");
  EXPECT_EQ(answer(asked, "docs/"), static_cast<int>(parts::ExitCode::NOT_FOUND));
  EXPECT_EQ(err_,
            "\nFile  'docs/REPORT.TXT'  not found, Correction file cannot be generated. \a \n");
}

// A name that does not fit 8.3 travels under its mapped form, which the request gives; the file
// beside the request keeps its own name.
TEST_F(CorrectionJobTest, DataFileIsFoundUnderItsOwnNameOrItsDosName) {
  std::filesystem::create_directory("docs");
  // Names on disk are matched by their 8.3 form: longfilename.txt is cut to LONGFILE.TXT, and in
  // report.tar.gz the inner dot becomes an underscore before the cut, giving REPORT_T.GZ.
  const struct {
    const char* path;  // the data file on disk
    const char* directory;
    const char* data_name;  // the name in the request
    const char* shown;      // the data file's name in messages
  } cases[] = {
      {"report.txt", "", "REPORT.TXT", "REPORT.TXT"},
      {"longfilename.txt", "", "LONGFILE.TXT", "longfilename.txt"},
      {"report.tar.gz", "", "REPORT_T.GZ", "report.tar.gz"},
      {"docs/longfilename.txt", "docs/", "LONGFILE.TXT", "longfilename.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string shown = c.shown;
    RequestContents asked = data_file(300, c.path);
    asked.data_name = c.data_name;
    asked.ranges = {{1, 2}};
    ASSERT_EQ(answer(asked, c.directory), 0) << err_;
    // Parts take their base name from the data name in the request, not from REPORT.ERR, so the
    // second case writes LONGFILE.C01.
    const std::string base = parts::dos_name(c.data_name).base;
    const std::string first = base + ".C01";
    EXPECT_EQ(carried(first), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(read_part(dir_.read(first)).header.file_name, c.data_name);
    // A difference in case alone brings no notice: report.txt is shown as REPORT.TXT. The notice
    // appears where the name on disk had to be shortened or altered.
    const std::string notice =
        shown == c.data_name
            ? ""
            : "\nName  '" + shown + "'  does not fit 8.3 and is taken as  '" + c.data_name + "'.\n";
    EXPECT_EQ(out_, notice + "\nwriting  '" + first + "'  .\n   File  'REPORT.ERR'  processed.\n");

    // A touched file is refused under the name that its owner knows.
    std::filesystem::remove(first);
    // Moving the request's stamp has the same effect as touching the file. One unit is two seconds
    // in a DOS time.
    asked.file_stamp += 1;
    EXPECT_EQ(answer(asked, c.directory), static_cast<int>(parts::ExitCode::DATA_MODIFIED));
    EXPECT_NE(
        err_.find("\n\r'" + shown + "'  has been modified since  '" + base + ".L01'  was created."),
        std::string::npos)
        << err_;
    // A longfilename.txt left here from the second case would hide a fourth case that looked in
    // the current directory instead of docs.
    std::filesystem::remove(c.path);
  }
}

// Both text files shorten to LONGFILE.TXT, so the name in the request does not tell which one was
// encoded. The job lists the candidates and stops rather than choosing one.
TEST_F(CorrectionJobTest, SeveralFilesTakenAsTheRequestedNameAreRefused) {
  RequestContents asked = data_file(300, "longfilename.txt");
  dir_.write("longfile_2.txt", "another file");
  std::filesystem::create_directory("longfile_3.txt");  // no regular file: not counted
  asked.data_name = "LONGFILE.TXT";
  asked.ranges = {{1, 2}};
  EXPECT_EQ(answer(asked), static_cast<int>(parts::ExitCode::REFUSED));
  EXPECT_EQ(err_,
            "\nFiles  'longfile_2.txt'  'longfilename.txt'  are all taken as  'LONGFILE.TXT'.\n"
            "Rename or move all but the one that was encoded, then restart KORVEX. \a \n");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"REPORT.ERR", "longfile_2.txt",
                                                    "longfile_3.txt", "longfilename.txt"}));
}

// The dates are local: after the clocks changed, or in another zone, the unchanged file shows a
// date one hour off the one that its parts carry.
TEST_F(CorrectionJobTest, DateOneHourOffIsTakenAsAChangeOfSummerTime) {
  const support::TimeZone zone("JST-9");
  constexpr auto stamp = [](int year, int month, int day, int hour, int minute, int second) {
    return static_cast<std::uint32_t>((((year - 1980) << 9) | (month << 5) | day) << 16) |
           static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  };
  const struct {
    std::uint32_t asked, file;
    bool accepted;
    const char* file_date;  // as a refusal shows it
  } cases[] = {
      {stamp(2023, 5, 6, 10, 20, 30), stamp(2023, 5, 6, 11, 20, 30), true, ""},
      {stamp(2023, 5, 6, 10, 20, 30), stamp(2023, 5, 6, 9, 20, 30), true, ""},
      {stamp(2024, 2, 29, 23, 30, 10), stamp(2024, 3, 1, 0, 30, 10), true, ""},
      {stamp(2024, 3, 1, 0, 10, 0), stamp(2024, 2, 29, 23, 10, 0), true, ""},
      {stamp(2023, 12, 31, 23, 59, 58), stamp(2024, 1, 1, 0, 59, 58), true, ""},
      {stamp(2023, 5, 6, 10, 20, 30), stamp(2023, 5, 6, 11, 20, 32), false, "2023-05-06 11:20:32"},
      {stamp(2023, 5, 6, 10, 20, 30), stamp(2023, 5, 6, 9, 20, 28), false, "2023-05-06 09:20:28"},
      {stamp(2023, 5, 6, 10, 20, 30), stamp(2023, 5, 6, 12, 20, 30), false, "2023-05-06 12:20:30"},
      {stamp(2023, 5, 6, 10, 20, 30), stamp(2023, 5, 6, 8, 20, 30), false, "2023-05-06 08:20:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.asked << " " << c.file);
    RequestContents asked = data_file(300);
    ASSERT_TRUE(platform::set_file_dos_stamp("REPORT.TXT", c.file));
    asked.file_stamp = c.asked;
    asked.ranges = {{1, 2}};
    if (c.accepted) {
      ASSERT_EQ(answer(asked), 0) << err_;
      EXPECT_EQ(out_,
                "\nThe dates of  'REPORT.TXT'  and  'REPORT.ERR'  differ by one hour: taken as a "
                "change of daylight-saving time.\n"
                "\nwriting  'REPORT.C01'  .\n   File  'REPORT.ERR'  processed.\n");
      EXPECT_EQ(read_part(dir_.read("REPORT.C01")).header.file_stamp, c.asked);
      EXPECT_EQ(carried("REPORT.C01"), (std::vector<std::int32_t>{1, 2}));
      std::filesystem::remove("REPORT.C01");
    } else {
      EXPECT_EQ(answer(asked), static_cast<int>(parts::ExitCode::DATA_MODIFIED));
      EXPECT_EQ(err_,
                "File creation date conflict,\n\r'REPORT.TXT'  has been modified since  "
                "'REPORT.L01'  was created.\n\rTherefore, a Correction File cannot be "
                "generated.\n\r"
                "The parts carry the date 2023-05-06 10:20:30, the file has " +
                    std::string(c.file_date) +
                    " now.\n"
                    "If its bytes are unchanged (only its date changed), give it the date back "
                    "and run KORVEX again:\n"
                    "   " +
                    std::string(SET_DATE_COMMAND) + "\n");
      EXPECT_EQ(out_, "");
      EXPECT_EQ(dir_.names(), (std::vector<std::string>{"REPORT.ERR", "REPORT.TXT"}));
    }
  }
}

// Every refusal leaves the directory as it was: no correction file, no temporary file.
TEST_F(CorrectionJobTest, RefusedRequestsCreateNothing) {
  // The data file is written once, here; the cases differ in the request alone. Its 400 lines are
  // numbered 0-399, and 399 is the 000018F of the messages.
  const RequestContents good = [&] {
    RequestContents asked = data_file(400 * codec::PAYLOAD_BYTES);
    asked.ranges = {{2, 3}, {10, 12}, {20, 21}, {30, 31}, {40, 41}, {50, 60}};
    return asked;
  }();
  // Faults in the request's contents end in BAD_REQUEST, an unacceptable data name in REFUSED. The
  // refused names are not in the directory, so getting REFUSED instead of NOT_FOUND shows that a
  // name is judged before its file is looked for.
  const struct {
    const char* what;
    void (*change)(RequestContents&);
    parts::ExitCode code;
    const char* message;
  } cases[] = {
      {"reversed",
       [](RequestContents& s) {
         // Messages count ranges from one, so index 1 is range 2, and print line numbers as seven
         // hexadecimal digits: 12 is 000000C.
         s.ranges[1] = {12, 10};
       },
       parts::ExitCode::BAD_REQUEST, "range 2 (000000C-000000A) ends before it begins"},
      {"overlap",
       [](RequestContents& s) {
         s.ranges[1] = {3, 12};
       },
       parts::ExitCode::BAD_REQUEST,
       "range 2 (0000003-000000C) does not follow the range before it"},
      {"descending",
       [](RequestContents& s) {
         s.ranges[5] = {0, 1};
       },
       parts::ExitCode::BAD_REQUEST, "range 6 (0000000-0000001) does not follow"},
      {"beyond",
       [](RequestContents& s) {
         s.ranges[5] = {50, 400};
       },
       parts::ExitCode::BAD_REQUEST, "reaches beyond the last line (000018F) of  'REPORT.TXT'"},
      {"far beyond",
       [](RequestContents& s) {
         // The highest values that seven hexadecimal digits can hold.
         s.ranges[5] = {0xFFFFFF0, 0xFFFFFFF};
       },
       parts::ExitCode::BAD_REQUEST, "range 6 (FFFFFF0-FFFFFFF) reaches beyond"},
      {"too many", [](RequestContents& s) { s.announced = 101; }, parts::ExitCode::BAD_REQUEST,
       "asks for 101 ranges, more than 100"},
      {"huge count", [](RequestContents& s) { s.announced = 0xFFFFFFF; },
       parts::ExitCode::BAD_REQUEST, "asks for 268435455 ranges, more than 100"},
      {"more announced", [](RequestContents& s) { s.announced = 11; }, parts::ExitCode::BAD_REQUEST,
       "No error tolerated while processing  'REPORT.ERR'"},
      {"no lines per part", [](RequestContents& s) { s.lines_per_part = 0; },
       parts::ExitCode::BAD_REQUEST, "gives 0 lines per part"},
      {"8193 lines per part",
       [](RequestContents& s) { s.lines_per_part = parts::MAX_LINES_PER_PART + 1; },
       parts::ExitCode::BAD_REQUEST, "gives 8193 lines per part"},
      {"too many parts",
       [](RequestContents& s) {
         s.lines_per_part = 1;
         s.ranges = {{0, 255}};
       },
       parts::ExitCode::BAD_REQUEST, "need 256 correction parts, more than 255"},
      {"not a request", [](RequestContents& s) { s.tag = "ORG"; }, parts::ExitCode::BAD_REQUEST,
       "is not that of a request file"},
      {"path in name", [](RequestContents& s) { s.data_name = "../R.TXT"; },
       parts::ExitCode::REFUSED, "which is no plain file name"},
      {"absolute name", [](RequestContents& s) { s.data_name = "/etc/passwd"; },
       parts::ExitCode::REFUSED, "which is no plain file name"},
      {"hidden name", [](RequestContents& s) { s.data_name = ".profile"; },
       parts::ExitCode::REFUSED, "which is no plain file name"},
      {"device name", [](RequestContents& s) { s.data_name = "NUL.TXT"; }, parts::ExitCode::REFUSED,
       "'NUL.TXT', which is the name of a device on DOS and Windows"},
      {"DOS character", [](RequestContents& s) { s.data_name = "A+B.TXT"; },
       parts::ExitCode::REFUSED, "which holds a character that DOS file names cannot hold"},
      {"option", [](RequestContents& s) { s.data_name = "-RF"; }, parts::ExitCode::REFUSED,
       "which begins with \"-\" and would read as an option"},
      {"touched", [](RequestContents& s) { s.file_stamp += 1; }, parts::ExitCode::DATA_MODIFIED,
       "File creation date conflict,\n\r'REPORT.TXT'  has been modified since  'REPORT.L01'  "
       "was created.\n\rTherefore, a Correction File cannot be generated.\n\r"},
      {"missing data", [](RequestContents& s) { s.data_name = "GONE.TXT"; },
       parts::ExitCode::NOT_FOUND, "File  'GONE.TXT'  not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy, so that one case's change does not reach the next.
    RequestContents asked = good;
    c.change(asked);
    EXPECT_EQ(answer(asked), static_cast<int>(c.code));
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"REPORT.ERR", "REPORT.TXT"}));
  }
  // 255 parts are still answered.
  RequestContents at_limit = good;
  at_limit.lines_per_part = 1;
  at_limit.ranges = {{0, 254}};
  EXPECT_EQ(answer(at_limit), 0) << err_;
  // The part number is written in the extension as two hexadecimal digits, so part 255 is CFF.
  EXPECT_TRUE(dir_.exists("REPORT.CFF"));
}

// The size field of a header holds at most 9,999,999: a larger data file is refused, as the encoder
// refuses it.
TEST_F(CorrectionJobTest, DataFileTooLargeForTheHeaderIsRefused) {
  RequestContents asked = data_file(100 * codec::PAYLOAD_BYTES);
  asked.ranges = {{0, 1}};
  std::filesystem::resize_file("REPORT.TXT", parts::MAX_FILE_SIZE + 1);
  EXPECT_EQ(answer(asked), static_cast<int>(parts::ExitCode::REFUSED));
  EXPECT_EQ(err_,
            "File  'REPORT.TXT'  has 10,000,000 bytes; the header of a part holds at most "
            "9,999,999 bytes. \a \n");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"REPORT.ERR", "REPORT.TXT"}));
}

// A request crosses the channel back: its lines are repaired as a decoder repairs a part's, and
// what landed before or between them is passed over. A request line that stays unreadable, comes
// out of order or is missing is still refused, and says which one; nothing is written then.
TEST_F(CorrectionJobTest, RequestLinesAreRepairedOrRefused) {
  RequestContents asked = data_file(100 * codec::PAYLOAD_BYTES);
  asked.ranges = {{0, 1}, {10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}, {60, 61}};
  std::vector<std::string> lines = request_file_lines(asked);
  const auto write_and_answer = [&](const std::vector<std::string>& file) {
    std::string bytes;
    for (const std::string& line : file) bytes += line;
    dir_.write("REPORT.ERR", bytes);
    std::filesystem::remove("REPORT.C01");
    return answer_file();
  };
  const std::string no_error = "No error tolerated while processing  'REPORT.ERR' \a \n";

  std::vector<std::string> repaired = lines;
  repaired[2][20] ^= 0x01;         // one altered character
  repaired[1].erase(30, 1);        // one lost
  repaired[0].insert(0, "\x8f~");  // a modem's noise before the header
  repaired.insert(repaired.begin() + 2, "ENTER = continue -->\n");  // a pager's prompt
  EXPECT_EQ(write_and_answer(repaired), 0) << err_;
  const std::string answered = dir_.read("REPORT.C01");
  EXPECT_EQ(write_and_answer(lines), 0) << err_;
  EXPECT_EQ(dir_.read("REPORT.C01").substr(codec::LINE_LENGTH + 1),
            answered.substr(codec::LINE_LENGTH + 1));  // all but the header's creation stamp

  std::vector<std::string> beyond_repair = lines;
  beyond_repair[2][20] ^= 0x01;
  beyond_repair[2][40] ^= 0x01;
  EXPECT_EQ(write_and_answer(beyond_repair), static_cast<int>(parts::ExitCode::BAD_REQUEST));
  EXPECT_EQ(err_, "Request line  2  (ranges  6  to  7)  cannot be read. \n" + no_error);

  std::vector<std::string> swapped = lines;
  std::swap(swapped[1], swapped[2]);
  EXPECT_EQ(write_and_answer(swapped), static_cast<int>(parts::ExitCode::BAD_REQUEST));
  EXPECT_EQ(err_, "Request line  1  (ranges  1  to  5)  cannot be read. \n" + no_error);

  std::vector<std::string> missing(lines.begin(), lines.begin() + 2);
  EXPECT_EQ(write_and_answer(missing), static_cast<int>(parts::ExitCode::BAD_REQUEST));
  EXPECT_EQ(err_, "Request line  2  (ranges  6  to  7)  cannot be read. \n" + no_error);

  std::filesystem::remove("REPORT.C01");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"REPORT.ERR", "REPORT.TXT"}));
}

// A request whose header the channel destroyed (a burst of noise over a few characters): its
// closing lines give the data file and the request lines; the part of the data file that the
// originator keeps beside it gives its date, size and lines per part, else the data file itself.
TEST_F(CorrectionJobTest, LostRequestHeaderIsRebuiltFromItsClosingLines) {
  RequestContents asked = data_file(100 * codec::PAYLOAD_BYTES);
  asked.lines_per_part = 50;
  asked.ranges = {{0, 1}, {10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}, {60, 61}};
  std::vector<std::string> lines = request_file_lines(asked);
  for (int column = 30; column < 36; ++column) lines[0][column] = '\x82';
  std::string bytes;
  for (const std::string& line : lines) bytes += line;
  dir_.write("REPORT.ERR", bytes);
  ASSERT_EQ(answer_file(), 0) << err_;
  EXPECT_NE(out_.find("The header of  'REPORT.ERR'  was lost on the way: rebuilt from its "
                      "closing lines and the data file."),
            std::string::npos)
      << out_;
  EXPECT_EQ(carried("REPORT.C01"),
            (std::vector<std::int32_t>{0, 1, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61}));
  EXPECT_EQ(read_part(dir_.read("REPORT.C01")).header.lines_per_part, 200);

  // The first part beside it: its lines per part, 50 here, are the correction parts' too.
  std::filesystem::remove("REPORT.C01");
  parts::PartHeader part = support::sample_header();
  part.file_name = "REPORT.TXT";
  part.file_stamp = asked.file_stamp;
  part.file_size = asked.file_size;
  part.lines_per_part = 50;
  std::uint8_t header[codec::LINE_BUFFER_SIZE];
  parts::build_header_line(part, header);
  dir_.write("REPORT.L01", std::string(reinterpret_cast<const char*>(header), codec::LINE_LENGTH));
  ASSERT_EQ(answer_file(), 0) << err_;
  EXPECT_NE(out_.find("rebuilt from its closing lines and 'REPORT.L01'."), std::string::npos)
      << out_;
  const support::ReadPart first = read_part(dir_.read("REPORT.C01"));
  EXPECT_EQ(first.header.lines_per_part, 50);
  EXPECT_EQ(first.header.file_stamp, asked.file_stamp);

  // Without readable closing lines, nothing tells what it asks for.
  lines.resize(lines.size() - 5);  // the closing and the end lines
  bytes.clear();
  for (const std::string& line : lines) bytes += line;
  dir_.write("REPORT.ERR", bytes);
  std::filesystem::remove("REPORT.C01");
  EXPECT_EQ(answer_file(), static_cast<int>(parts::ExitCode::BAD_REQUEST));
  EXPECT_EQ(err_, "No valid header found within first 20 lines of file  'REPORT.ERR' \a \n");
}

TEST_F(CorrectionJobTest, DataFileThatACorrectionPartWouldOverwriteIsRefused) {
  // The data file bears the name that the first correction part of REPORT would get, so answering
  // would destroy the source of the lines.
  RequestContents asked = data_file(100 * codec::PAYLOAD_BYTES, "REPORT.C01");
  asked.data_name = "REPORT.C01";
  asked.ranges = {{0, 1}};
  EXPECT_EQ(answer(asked), static_cast<int>(parts::ExitCode::REFUSED));
  EXPECT_NE(err_.find("would overwrite"), std::string::npos);
  // The refusal has to come before the part is written, so the data is compared byte for byte.
  EXPECT_EQ(dir_.read("REPORT.C01"), bytes_);
}

}  // namespace
}  // namespace korvex::encoder

// The console messages of a decoding run: the texts of what its pieces report, said once where
// they would repeat; and each event handed to the listener that says or shows it.
#include "decoder/console_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "decoder/decode_events.h"
#include "decoder/run_events.h"
#include "decoder/statistics_panel.h"
#include "mailpath/mail_path.h"
#include "platform/console.h"
#include "support/captured_console.h"

namespace korvex::decoder {
namespace {

using support::CapturedConsole;

TEST(ConsoleMessagesTest, PartsReadFromOtherNamesAreSaidOncePerFormOfName) {
  CapturedConsole captured;
  ConsoleMessages messages(captured.console());
  messages.part_read_from(SourceId::PRIMARY, "REPORT.L02", "report.l02.txt");
  messages.part_read_from(SourceId::PRIMARY, "REPORT.L03", "report.l03.txt");
  messages.part_read_from(SourceId::PRIMARY, "REPORT.L04", "REPORT (1).L04");
  messages.part_read_from(SourceId::PRIMARY, "REPORT.L05", "report.l05.txt");
  // Each source keeps its own.
  messages.part_read_from(SourceId::SECONDARY, "REPORT.C01", "report.c01.txt");
  // A name that could steer the terminal is shown with its control characters masked.
  messages.part_read_from(SourceId::RECOVERY, "REPORT.R01", "REPORT\x1b[2J.txt");
  EXPECT_EQ(captured.out(),
            "'REPORT.L02'  read from  'report.l02.txt'.\n"
            "'REPORT.L04'  read from  'REPORT (1).L04'.\n"
            "'REPORT.L05'  read from  'report.l05.txt'.\n"
            "'REPORT.C01'  read from  'report.c01.txt'.\n"
            "'REPORT.R01'  read from  'REPORT?[2J.txt'.\n");
  EXPECT_EQ(captured.err(), "");
}

TEST(ConsoleMessagesTest, MailPathIsSaidForTheFirstPartAndWhenItChanges) {
  CapturedConsole captured;
  ConsoleMessages messages(captured.console());
  mailpath::MailPath quoted;
  quoted.quoted_printable = true;
  messages.mail_path_found(SourceId::PRIMARY, "REPORT.L01", {});
  messages.mail_path_found(SourceId::PRIMARY, "REPORT.L02", quoted);
  messages.mail_path_found(SourceId::PRIMARY, "REPORT.L03", quoted);
  messages.mail_path_found(SourceId::PRIMARY, "REPORT.L04", {});
  messages.mail_path_found(SourceId::PRIMARY, "REPORT.L05", quoted);
  messages.mail_path_found(SourceId::SECONDARY, "REPORT.C01", quoted);
  EXPECT_EQ(captured.out(),
            "'REPORT.L02':  quoted-printable removed.\n"
            "'REPORT.L05':  quoted-printable removed.\n"
            "'REPORT.C01':  quoted-printable removed.\n");
}

TEST(ConsoleMessagesTest, ErrorsOfThePartsFound) {
  CapturedConsole captured;
  ConsoleMessages messages(captured.console());
  messages.header_not_found("REPORT.L02", mailpath::PathFault::NONE);
  messages.header_not_found("REPORT.L03", mailpath::PathFault::EIGHTH_BIT_CLEARED);
  messages.other_version("REPORT.L04", "REPORT.TXT");
  messages.not_regular_file("REPORT.L05");
  messages.recovery_unusable("REPORT.TXT", ManifestFault::DIFFERENT);
  messages.recovery_unusable("REPORT.TXT", ManifestFault::UNREADABLE);
  const std::string eighth_bit(mailpath::describe_fault(mailpath::PathFault::EIGHTH_BIT_CLEARED));
  EXPECT_EQ(captured.err(),
            "No valid header found within first 20 lines of file  'REPORT.L02' \a \n"
            "No valid header found within first 20 lines of file  'REPORT.L03' \a \n"
            "'REPORT.L03':  " +
                eighth_bit +
                ". \a \n"
                "'REPORT.L04'  belongs to another version of  'REPORT.TXT' \a \n"
                "File  'REPORT.L05'  is not a regular file; it is not read. \a \n"
                "The recovery files of  'REPORT.TXT'  carry different manifests; they were not "
                "used. \a \n"
                "The recovery files of  'REPORT.TXT'  carry no readable manifest; they were not "
                "used. \a \n");
  EXPECT_EQ(captured.out(), "");
}

TEST(ConsoleMessagesTest, RequestReportCountsItsGapsAndSaysWhatToDo) {
  CapturedConsole captured;
  ConsoleMessages messages(captured.console());
  messages.request_written(1, "REPORT.ERR", std::nullopt);
  messages.request_written(6, "REPORT.ERR", std::nullopt);
  messages.request_written(2, "REPORT.ERR", 1);
  messages.request_written(2, "REPORT.ERR", 23);
  const std::string send =
      "Send  'REPORT.ERR'  to the sender, then decode again with its answer.\n";
  EXPECT_EQ(captured.out(),
            "1  unrecoverable gap remains.\n\n" + send + "6  unrecoverable gaps remain.\n\n" +
                send +
                "The recovery files rebuild the rest once  1  more line arrives:  the request "
                "asks for it.\n\n" +
                send +
                "The recovery files rebuild the rest once  23  more lines arrive:  the request "
                "asks for them.\n\n" +
                send);
  std::string generated;
  for (int i = 0; i < 4; ++i) generated += "Retransmission Request File 'REPORT.ERR' generated.\n";
  EXPECT_EQ(captured.err(), generated);
}

// The parts that lost lines are named, the first six of them, and those of which nothing
// arrived once more.
TEST(ConsoleMessagesTest, MissingLinesNameTheirParts) {
  CapturedConsole captured;
  ConsoleMessages messages(captured.console());
  const int missing[] = {3, 7, 10, 11, 12, 13, 14, 255};
  const int lost[] = {7};
  messages.lines_missing("REPORT.TXT", 1, "REPORT", std::span(missing).first(1), {});
  messages.lines_missing("REPORT.TXT", 420, "REPORT", missing, lost);
  EXPECT_EQ(captured.err(),
            "\n'REPORT.TXT'  is not complete yet:  1  line missing, in  REPORT.L03.\n"
            "\n'REPORT.TXT'  is not complete yet:  420  lines missing, in  REPORT.L03, "
            "REPORT.L07, REPORT.L0A, REPORT.L0B, REPORT.L0C, REPORT.L0D and 2 more.\n"
            "Never arrived:  REPORT.L07;  fetch it again where the mailbox still holds it.\n");
}

// The figures of the recovery files stand below the panel, which a quiet run does not show.
TEST(ConsoleMessagesTest, RecoveryFiguresOnlyWithThePanel) {
  RecoveryReport report;
  report.recovery_lines = 12;
  report.lines_recovered = 3;
  report.digest = DigestCheck::VERIFIED;
  CapturedConsole shown;
  ConsoleMessages(shown.console()).recovery_figures(report);
  EXPECT_EQ(shown.out(), recovery_row(report) + "\n");
  CapturedConsole quiet(platform::ConsoleOptions{.quiet = true});
  ConsoleMessages(quiet.console()).recovery_figures(report);
  EXPECT_EQ(quiet.out(), "");
}

// What is said reaches the messages, what is shown the panel; a quiet run has no panel.
TEST(RunEventsTest, SaidEventsGoToTheMessagesShownOnesToThePanel) {
  CapturedConsole captured;
  ConsoleMessages messages(captured.console());
  std::optional<StatisticsPanel> panel;
  panel.emplace(captured.console(), [] { return std::chrono::nanoseconds{0}; });
  panel->print_panel("REPORT.L01", std::nullopt);
  RunEvents events(messages, panel);
  events.part_opened(SourceId::PRIMARY, "REPORT.L02");
  events.last_line_known(9);
  events.line_taken(SourceId::PRIMARY, 7);
  events.other_version("REPORT.L03", "REPORT.TXT");
  EXPECT_EQ(captured.err(), "'REPORT.L03'  belongs to another version of  'REPORT.TXT' \a \n");
  EXPECT_EQ(captured.out(), "");
  panel->show_final(repair::Counters{}, 0, 0);
  EXPECT_EQ(captured.out().substr(0, 57),
            "Decoding from:   REPORT.L02        Line:     7  of     9\n");

  CapturedConsole quiet(platform::ConsoleOptions{.quiet = true});
  ConsoleMessages quiet_messages(quiet.console());
  std::optional<StatisticsPanel> no_panel;
  RunEvents quiet_events(quiet_messages, no_panel);
  quiet_events.line_taken(SourceId::PRIMARY, 7);
  quiet_events.counter_changed(repair::Counter::LINES_SKIPPED, 1);
  quiet_events.not_regular_file("REPORT.L04");
  EXPECT_EQ(quiet.out(), "");
  EXPECT_EQ(quiet.err(), "File  'REPORT.L04'  is not a regular file; it is not read. \a \n");
}

}  // namespace
}  // namespace korvex::decoder

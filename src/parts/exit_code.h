// Every exit code of the program, and the one path by which a fatal condition reaches main.
// A job that meets such a condition throws FatalExit; the driver catches it and returns the code.
#pragma once

namespace korvex::parts {

enum class ExitCode : int {
  SUCCESS = 0,            // job done; usage screen; help pages
  FAILED = 1,             // a value of "-s", "-r" or "--part-bytes" out of range; or decoding
                          // left gaps and a request file was written
  TOO_MANY_PARTS = 2,     // the file needs more than 255 part files
  NOT_FOUND = 3,          // a file to be read does not exist
  DECLINED = 4,           // the user declined to overwrite a file
  REFUSED = 5,            // an input refused before anything is written (too large, unsafe name,
                          // not a regular file, a file the run itself would overwrite, a name that
                          // several files take); or recovery files asked for ("-r") that cannot be
                          // written, as the cryptography library gives no SHA-256 (the parts are
                          // written)
  NO_HEADER = 6,          // a source has no header line in its first 20 lines
  FILE_MISMATCH = 7,      // the two sources belong to different data files
  DATE_MISMATCH = 8,      // the two sources were encoded from differently dated files
  TOO_MANY_GAPS = 9,      // no longer returned: a decode joins more gaps than a request holds
                          // into as many ranges as it does; the number stays taken
  BAD_REQUEST = 10,       // the request file is not usable
  TEMP_FAILED = 11,       // the temporary file of an encoding or correction run cannot be created
  CANNOT_OPEN = 12,       // an output file of the decoder cannot be created
  SELF_CHECK = 13,        // the program's built-in texts failed their integrity check
  WRITE_FAILED = 14,      // a write failed (disk full), or an older file may not be replaced;
                          // the incomplete file was deleted
  DATA_MODIFIED = 15,     // the data file changed after it was encoded
  OUT_OF_MEMORY = 16,     // the run ran out of memory; the incomplete output was deleted
  DIGEST_MISMATCH = 17,   // the restored file's SHA-256 is not the one its recovery files carry:
                          // it is not the file that was sent and was not written
  USAGE_ERROR = 18,       // a mistake on the command line: an unknown option, an option without
                          // its value, a second file name, options that contradict each other
  DIGEST_UNCHECKED = 19,  // recovery files of the transfer lie beside, but one could not be
                          // opened or the restored file's SHA-256 could not be computed (no
                          // descriptor, no memory, no cryptography library): it was not written
  INTERRUPTED = 130,      // ended by Ctrl-C or another terminating signal
};

// Thrown only for conditions that end the run; never per line.
struct FatalExit {
  ExitCode code;
};

// Ends the run with `code`: unwinds to the driver, which returns the code from main.
[[noreturn]] inline void end_run(ExitCode code) { throw FatalExit{code}; }

}  // namespace korvex::parts

// The decoder's damage fixture: the test kit's sequences of part files, built in memory and
// damaged the way the channel damages them, under the names the decoder tests use.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "parts/header_line.h"
#include "support/part_file_reader.h"
#include "support/part_sequence.h"

namespace korvex::decoder::testing {

using support::data_line;
using support::header_line;
using support::Part;
using support::Sequence;
using support::SequenceLayout;
using support::split_lines;
using support::trailer_line;

}  // namespace korvex::decoder::testing

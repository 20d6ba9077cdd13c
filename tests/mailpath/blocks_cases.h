// The kinds of blocks that the mail-path decoders work in, as parameters of the tests that run a
// decoder in each: a case of a kind that this processor lacks is skipped and says so.
#pragma once

#include <optional>
#include <string>

#include "mailpath/blocks.h"

namespace korvex::mailpath::testing {

// The kind's name in the names of test cases.
inline const char* blocks_name(Blocks blocks) {
  switch (blocks) {
    case Blocks::AVX512:
      return "Avx512";
    case Blocks::AVX2:
      return "Avx2";
    case Blocks::PLAIN:
      return "Plain";
  }
  return "?";
}

// Why a case of `blocks` cannot run on this processor (for GTEST_SKIP), or none when it can.
inline std::optional<std::string> missing_instructions(Blocks blocks) {
  if (processor_has(blocks)) return std::nullopt;
  switch (blocks) {
    case Blocks::AVX512:
      return "no AVX-512 (F, BW, VBMI and VBMI2) on this CPU: the AVX-512 blocks are not run";
    case Blocks::AVX2:
      return "no AVX2 on this CPU: the AVX2 blocks are not run";
    case Blocks::PLAIN:
      break;
  }
  return "the processor lacks the instructions of these blocks";
}

}  // namespace korvex::mailpath::testing

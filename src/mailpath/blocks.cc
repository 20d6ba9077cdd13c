// Which blocks the processor can run, asked of it once per call (the answer is cached by the C
// library's CPU model).
#include "mailpath/blocks.h"

namespace korvex::mailpath {

bool processor_has(Blocks blocks) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  switch (blocks) {
    case Blocks::AVX512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
    case Blocks::AVX2:
      return __builtin_cpu_supports("avx2");
    case Blocks::PLAIN:
      return true;
  }
  return false;
#else
  return blocks == Blocks::PLAIN;
#endif
}

}  // namespace korvex::mailpath

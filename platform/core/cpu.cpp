#include "platform/cpu.h"

#include <cstdlib>

namespace plat {

bool CpuHasMmxAndSse() {
  // Tests pretend to run on a processor without the extensions.
  if (const char* forced = std::getenv("TVS_TEST_NO_CPU_EXTENSIONS"); forced && *forced == '1') return false;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx") && __builtin_cpu_supports("sse");
#else
  return false;
#endif
}

}  // namespace plat

// The processor features the engine's pixel routines were written for.
#pragma once

namespace plat {

// Any thread. True when the processor reports both MMX and SSE (always on x86-64). False on a
// processor without them or one whose features cannot be read.
bool CpuHasMmxAndSse();

}  // namespace plat

// A short busy wait for threads that look again before they sleep: the
// processor is told the thread spins, so the other hyper-thread runs on.
#pragma once

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

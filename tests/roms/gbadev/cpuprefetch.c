// cpubound.c with the cartridge set up as most games set it first: WAITCNT = 0x4317
// (ROM 3/1 wait states, the prefetch buffer on), so its Thumb code runs through the
// prefetch buffer.
#define CPU_PREFETCH 1
#include "cpubound.c"

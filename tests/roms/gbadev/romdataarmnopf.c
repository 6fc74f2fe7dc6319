// romdata.c compiled as ARM code (the build gives -marm) with the prefetch buffer off
// (WAITCNT = 0x0317: the same ROM wait states).
#define ROMDATA_NO_PREFETCH 1
#include "romdata.c"

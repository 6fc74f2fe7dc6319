// romdata.c compiled as ARM code (the build gives -marm): homebrew built in ARM mode
// for all its code, running from the cartridge with the prefetch buffer on.
#include "romdata.c"

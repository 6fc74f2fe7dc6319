; stat_line_cgb.gb: stat_line.s without the monochrome STAT write.
MONO_QUIRK = 0
	.include "stat_line.s"

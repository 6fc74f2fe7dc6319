; stat_line_dmg.gb: stat_line.s with the monochrome STAT write.
MONO_QUIRK = 1
	.include "stat_line.s"

// Screenshots: the running machine's last finished picture as a numbered PNG file in
// <ProgramDirectory>/screenshots/ (which must exist; it is not created).
#pragma once
#include <string>

#include "shell/png.h"

// GB or GBA by SystemMode; nothing without a ROM.
void Screenshot_Take();
void Screenshot_TakeGB();
void Screenshot_TakeGBA();

// Per-machine counters: 0 at start, never reset; each search for a free name
// (Screenshot_NextPath, png.h: "gb_screenshot<n>.png", "gba_screenshot<n>.png") starts
// from its machine's counter.
extern int Screenshot_CounterGB;
extern int Screenshot_CounterGBA;

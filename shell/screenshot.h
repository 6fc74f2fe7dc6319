// Screenshots: the running machine's last finished picture as a numbered PNG file in
// <ProgramDirectory>/screenshots/ (which must exist; it is not created).
#pragma once
#include <string>

// GB or GBA by SystemMode; nothing without a ROM.
void Screenshot_Take();
void Screenshot_TakeGB();
void Screenshot_TakeGBA();

// Per-machine counters: 0 at start, never reset; each search for a free name starts
// from its machine's counter.
extern int Screenshot_CounterGB;
extern int Screenshot_CounterGBA;
// The first "<folder><prefix><n>.png" from *counter on that doesn't exist yet
// (prefix "gb_screenshot" or "gba_screenshot"); *counter keeps that number.
std::string Screenshot_NextPath(const std::string& folder, const char* prefix, int* counter);
// "<ProgramDirectory>/screenshots/"
std::string Screenshot_Folder();

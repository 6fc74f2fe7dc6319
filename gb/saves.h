// The battery RAM file ("<base>.sav") and the MBC3 clock file ("<base>.rtc").
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

extern std::string GB_SaveBasePath;  // the ROM path without its extension

void GB_SaveRamRead();
// The writers return 0 when the file could not be written (after the error box).
int GB_SaveRamWrite();
void GB_RtcRead();
int GB_RtcWrite();

// The clock after `elapsed` seconds (fields as in GB_RTCState.live); negative counts as 0.
void GB_RtcAddElapsed(int32_t* fields, int64_t elapsed);
enum { GB_RTC_FILE_SIZE = 28 };

// The serial port with no cable. Without a partner the SI line is pulled high, so in
// normal mode a transfer on the internal clock shifts in ones and ends after its 8 or
// 32 bits (IRQ 7 when asked for); on the external clock nobody clocks it and the start
// bit stays set. In multi-player mode SI high makes this GBA a child, whose start bit
// is read-only, so a transfer never starts.
#include "gba/sio.h"

#include <climits>
#include <cstring>

#include "gba/cpu.h"
#include "gba/memory.h"
#include "gba/runloop.h"
#include "shell/statesections.h"

struct GBA_SIOState {
  bool running;         // a normal-mode transfer on the internal clock is shifting
  int32_t clocks_left;  // until its last bit
};
static GBA_SIOState SIO;

// Clocks per bit of the internal shift clock: 256 KHz or 2 MHz.
enum { SIO_CLOCKS_PER_BIT_256K = 64, SIO_CLOCKS_PER_BIT_2M = 8 };

static bool NormalMode(uint16_t cnt) {
  return !(GBA_IOReg(GBA_IO_RCNT) & 0x8000) && !(cnt & GBA_SIOCNT_MULTI);
}
static bool MultiPlayerMode(uint16_t cnt) {
  return !(GBA_IOReg(GBA_IO_RCNT) & 0x8000) && (cnt & (GBA_SIOCNT_MULTI | GBA_SIOCNT_32BIT)) == GBA_SIOCNT_MULTI;
}

void GBA_SIOInit() {
  SIO = GBA_SIOState{};
  GBA_IOReg(GBA_IO_SIOCNT) = 0;
  GBA_SIOControlWrite(0);
}

void GBA_SIOControlWrite(uint16_t value) {
  uint16_t& slot = GBA_IOReg(GBA_IO_SIOCNT);
  uint16_t was = slot;
  if (MultiPlayerMode(value)) {
    // Baud rate, IRQ enable and the mode bits are writable; SI reads high (a child),
    // SD low (no other GBA), ID 0, no error; a child cannot start a transfer.
    slot = (uint16_t)((value & 0x7F03) | GBA_SIOCNT_SI);
    SIO.running = false;
    return;
  }
  if (!NormalMode(value)) {
    slot = value;  // UART, general purpose, JOY bus: kept as written
    SIO.running = false;
    return;
  }
  // Bits 4-6 and 15 read 0; SI reads high.
  slot = (uint16_t)((value & 0x7F8B) | GBA_SIOCNT_SI);
  bool start = (value & GBA_SIOCNT_START) != 0;
  if (!start) {
    SIO.running = false;
    return;
  }
  if ((was & GBA_SIOCNT_START) && SIO.running) return;  // already shifting
  if (!(value & GBA_SIOCNT_INTERNAL_CLOCK)) {
    SIO.running = false;  // waits for an external clock that never comes
    return;
  }
  int bits = (value & GBA_SIOCNT_32BIT) ? 32 : 8;
  SIO.running = true;
  SIO.clocks_left = bits * ((value & GBA_SIOCNT_2MHZ) ? SIO_CLOCKS_PER_BIT_2M : SIO_CLOCKS_PER_BIT_256K);
  GBA_CPUExitRequest = true;  // the run loop schedules the end
}

int32_t GBA_SIOClocks(int32_t clocks) {
  if (!SIO.running) return INT32_MAX;
  SIO.clocks_left -= clocks;
  if (SIO.clocks_left > 0) return SIO.clocks_left;
  SIO.running = false;
  uint16_t& cnt = GBA_IOReg(GBA_IO_SIOCNT);
  // Every bit shifted in was a one.
  if (cnt & GBA_SIOCNT_32BIT) {
    GBA_IOReg(GBA_IO_SIODATA32) = 0xFFFF;
    GBA_IOReg(GBA_IO_SIODATA32 + 2) = 0xFFFF;
  } else {
    GBA_IOReg(GBA_IO_SIODATA8) = (uint16_t)((GBA_IOReg(GBA_IO_SIODATA8) & 0xFF00) | 0x00FF);
  }
  cnt &= (uint16_t)~GBA_SIOCNT_START;
  if (cnt & GBA_SIOCNT_IRQ) GBA_InterruptRequest(GBA_IRQ_SERIAL);
  return INT32_MAX;
}

// Save states: the transfer in progress.
void GBA_SIOStateSave(std::vector<uint8_t>& out) { State_PutBytes(out, &SIO, sizeof SIO); }
int GBA_SIOStateLoad(const uint8_t* data, size_t size, int apply) {
  if (size != sizeof SIO) return 0;
  if (apply) memcpy(&SIO, data, sizeof SIO);
  return 1;
}

// The few GBA registers our test programs touch.
#pragma once
#include <stdint.h>

// Volatile access to I/O registers and video memory at their fixed addresses, plus a busy wait for
// V-blank.
#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))
#define PALETTE ((volatile uint16_t*)0x05000000)
#define VRAM ((volatile uint16_t*)0x06000000)
#define OAM ((volatile uint16_t*)0x07000000)

#define DISPCNT REG16(0x04000000)
#define VCOUNT REG16(0x04000006)
#define BGCNT(n) REG16(0x04000008 + 2 * (n))
#define BGHOFS(n) REG16(0x04000010 + 4 * (n))
#define BGVOFS(n) REG16(0x04000012 + 4 * (n))
#define BLDCNT REG16(0x04000050)
#define BLDALPHA REG16(0x04000052)
#define SOUNDCNT_L REG16(0x04000080)
#define SOUNDCNT_H REG16(0x04000082)
#define SOUNDCNT_X REG16(0x04000084)
#define DMA1SAD REG32(0x040000BC)
#define DMA1DAD REG32(0x040000C0)
#define DMA1CNT_H REG16(0x040000C6)
#define TM0CNT_L REG16(0x04000100)
#define TM0CNT_H REG16(0x04000102)

// The first loop sits out a V-blank already in progress, so the call returns at the start of the
// next one, and back-to-back calls are a frame apart.
static inline void wait_vblank(void) {
  while (VCOUNT >= 160) {}
  while (VCOUNT < 160) {}
}

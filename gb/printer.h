// The printer on the GB link port: it answers the game's packets byte by byte,
// keeps up to ten data packets and turns them into a 160 x 144 PNG on the print
// command.
#pragma once
#include <cstdint>

enum {
  GB_PRINTER_MAX_PACKETS = 10,
  GB_PRINTER_WIDTH = 160,
  GB_PRINTER_HEIGHT = 144,
  GB_PRINTER_IMAGE_BYTES = GB_PRINTER_WIDTH * GB_PRINTER_HEIGHT / 4,  // 360 tiles of 16 bytes
  GB_PRINTER_ACK = 0x81,
};

enum GB_PrinterCommand {
  PRINTER_CMD_INIT = 0x01,
  PRINTER_CMD_PRINT = 0x02,
  PRINTER_CMD_DATA = 0x04,
  PRINTER_CMD_STATUS = 0x0F,
};

// Where the receiver is within a packet: 88 33 command compression length(2)
// data(length) checksum(2) two more bytes.
enum GB_PrinterReceiveState {
  PRINTER_WAIT_MAGIC1 = 0,
  PRINTER_WAIT_MAGIC2 = 1,
  PRINTER_COMMAND = 2,
  PRINTER_COMPRESSION = 3,
  PRINTER_LENGTH_LOW = 4,
  PRINTER_LENGTH_HIGH = 5,
  PRINTER_DATA = 6,
  PRINTER_TRAILER = 7,
};

struct GB_PrinterStateRecord {
  int receive_state;    // GB_PrinterReceiveState
  uint8_t response;     // the byte the game reads back after this transfer
  uint8_t command;      // of the packet being received
  uint8_t compression;  // of the packet being received; copied into its slot when stored
  int data_length;      // 0-65535
  int position;         // within the data, then within the four trailer bytes
  uint8_t trailer[4];   // checksum low, high, two more
  int packet_count;     // stored data packets, 0-10
  int print_counter;    // number of the next printerN.png to try; kept for the run
};
extern GB_PrinterStateRecord GB_Printer;

// A stored data packet (its own heap copy of the data).
struct GB_PrinterPacket {
  uint8_t* data;  // null for an empty packet
  int length;
  int compressed;
};
extern GB_PrinterPacket GB_PrinterPackets[GB_PRINTER_MAX_PACKETS];

// Link-port device operations.
void GB_PrinterSend(uint8_t byte);
uint8_t GB_PrinterReceive();

// Discards the stored packets and the packet being received; state 0, response 0.
// GB_SerialSetDevice calls it on every device change (GB_Init, GB_End, the settings).
void GB_PrinterReset();
// The 64 KB buffer of the packet being received (for save states).
uint8_t* GB_PrinterPacketBuffer();

// Decodes the stored packets into `image` (GB_PRINTER_IMAGE_BYTES of 2-bit tiles,
// 20 tiles a row). Compressed runs that overrun their packet are reported and cut.
void GB_PrinterDecode(uint8_t* image);
// Writes the stored packets as ProgramDirectory/screenshots/printerN.png. The packets
// are kept whether or not the file could be written. Returns 1 when it was written.
int GB_PrinterPrint();

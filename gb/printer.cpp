// The printer on the GB link port. Packets are 0x88 0x33, command, compression flag,
// a 16-bit data length, the data, a 16-bit checksum and two bytes during which the
// printer answers (0x81 "alive" on the first, status 0 on the second). Data packets
// are kept in ten slots until the print command turns them into a PNG page.
#include "gb/printer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/console.h"
#include "shell/png.h"

GB_PrinterStateRecord GB_Printer;
GB_PrinterPacket GB_PrinterPackets[GB_PRINTER_MAX_PACKETS];

// The data of the packet being received: one buffer as large as the 16-bit length
// allows, reused for every packet and cleared at its start, so a packet that is never
// stored (a print command's settings, a status request, an eleventh data packet)
// leaves nothing behind and no length can write past it.
static uint8_t packet_data[0x10000];

uint8_t* GB_PrinterPacketBuffer() { return packet_data; }

// The greys a page prints in, by colour index.
static const uint8_t PRINT_GREYS[4] = {255, 168, 80, 0};

static void free_stored_packets() {
  for (GB_PrinterPacket& p : GB_PrinterPackets) {
    free(p.data);
    p = GB_PrinterPacket{};
  }
  GB_Printer.packet_count = 0;
}

void GB_PrinterReset() {
  free_stored_packets();
  int counter = GB_Printer.print_counter;
  GB_Printer = GB_PrinterStateRecord{};
  GB_Printer.print_counter = counter;  // file numbers carry on for the whole run
}

static uint16_t packet_checksum() {
  const GB_PrinterStateRecord& p = GB_Printer;
  unsigned sum = p.command + p.compression + (p.data_length & 0xFF) + (p.data_length >> 8);
  for (int i = 0; i < p.data_length; i++) sum += packet_data[i];
  return (uint16_t)sum;
}

static void store_data_packet() {
  GB_PrinterStateRecord& p = GB_Printer;
  if (p.packet_count >= GB_PRINTER_MAX_PACKETS) {
    Debug_ErrorMsg("GB Printer packet limit reached.");
    return;
  }
  GB_PrinterPacket& slot = GB_PrinterPackets[p.packet_count];
  slot.data = nullptr;
  slot.length = 0;
  slot.compressed = p.compression;
  if (p.data_length > 0) {
    slot.data = (uint8_t*)malloc((size_t)p.data_length);
    if (!slot.data) {
      Debug_ErrorMsg("GB Printer: out of memory, data packet dropped.");
      return;
    }
    memcpy(slot.data, packet_data, (size_t)p.data_length);
    slot.length = p.data_length;
  }
  p.packet_count++;
}

static void run_command() {
  switch (GB_Printer.command) {
    case PRINTER_CMD_INIT:
      free_stored_packets();
      break;
    case PRINTER_CMD_PRINT:
      GB_PrinterPrint();  // the settings in the packet's data are not emulated
      break;
    case PRINTER_CMD_DATA:
      store_data_packet();
      break;
    default:
      break;  // status and anything else: the printer is never busy
  }
}

void GB_PrinterSend(uint8_t byte) {
  GB_PrinterStateRecord& p = GB_Printer;
  switch (p.receive_state) {
    case PRINTER_WAIT_MAGIC1:
      p.response = 0;
      if (byte == 0x88) p.receive_state = PRINTER_WAIT_MAGIC2;
      break;
    case PRINTER_WAIT_MAGIC2:
      p.receive_state = byte == 0x33 ? PRINTER_COMMAND : PRINTER_WAIT_MAGIC1;
      break;
    case PRINTER_COMMAND:
      p.command = byte;
      p.receive_state = PRINTER_COMPRESSION;
      break;
    case PRINTER_COMPRESSION:
      p.compression = byte;
      p.receive_state = PRINTER_LENGTH_LOW;
      break;
    case PRINTER_LENGTH_LOW:
      p.data_length = byte;
      p.receive_state = PRINTER_LENGTH_HIGH;
      break;
    case PRINTER_LENGTH_HIGH:
      p.data_length |= byte << 8;
      p.position = 0;
      memset(packet_data, 0, (size_t)p.data_length);
      p.receive_state = p.data_length > 0 ? PRINTER_DATA : PRINTER_TRAILER;
      break;
    case PRINTER_DATA:
      packet_data[p.position++] = byte;
      if (p.position >= p.data_length) {
        p.position = 0;
        p.receive_state = PRINTER_TRAILER;
      }
      break;
    case PRINTER_TRAILER:
    default:
      p.trailer[p.position & 3] = byte;
      p.response = 0;
      if (p.position == 2) {
        uint16_t computed = packet_checksum();
        uint16_t received = (uint16_t)(p.trailer[0] | p.trailer[1] << 8);
        if (computed == received)
          p.response = GB_PRINTER_ACK;
        else
          Debug_DebugMsg("GB Printer packet corrupted.\nObtained: 0x%04x (0x%04x)", computed, received);
      }
      p.position++;
      if (p.position >= 4) {
        // A mismatched checksum is only reported: the command still runs.
        run_command();
        p.receive_state = PRINTER_WAIT_MAGIC1;
        p.position = 0;
      }
      break;
  }
}

uint8_t GB_PrinterReceive() { return GB_Printer.response; }

// Appends one packet's bytes to the image; bytes beyond the page are dropped.
struct ImageWriter {
  uint8_t* image;
  int at;
  void put(uint8_t b) {
    if (at < GB_PRINTER_IMAGE_BYTES) image[at] = b;
    at++;
  }
};

static void decode_compressed(ImageWriter& out, const uint8_t* data, int length) {
  int i = 0;
  while (i < length) {
    uint8_t control = data[i++];
    int remaining = length - i;
    int needed = (control & 0x80) ? 1 : (control & 0x7F) + 1;
    if (needed > remaining) {
      Debug_ErrorMsg("GB_PrinterPrint: size < 0 (%d)", remaining - needed);
      return;
    }
    if (control & 0x80) {
      uint8_t value = data[i++];
      for (int n = (control & 0x7F) + 2; n > 0; n--) out.put(value);
    } else {
      for (int n = needed; n > 0; n--) out.put(data[i++]);
    }
  }
}

void GB_PrinterDecode(uint8_t* image) {
  memset(image, 0, GB_PRINTER_IMAGE_BYTES);
  ImageWriter out{image, 0};
  for (int s = 0; s < GB_Printer.packet_count && s < GB_PRINTER_MAX_PACKETS; s++) {
    const GB_PrinterPacket& p = GB_PrinterPackets[s];
    if (!p.data) continue;
    if (p.compressed)
      decode_compressed(out, p.data, p.length);
    else
      for (int i = 0; i < p.length; i++) out.put(p.data[i]);
  }
}

int GB_PrinterPrint() {
  static uint8_t image[GB_PRINTER_IMAGE_BYTES];
  static uint8_t pixels[GB_PRINTER_WIDTH * GB_PRINTER_HEIGHT * 4];
  GB_PrinterDecode(image);
  for (int y = 0; y < GB_PRINTER_HEIGHT; y++)
    for (int x = 0; x < GB_PRINTER_WIDTH; x++) {
      const uint8_t* row = image + ((y / 8) * 20 + x / 8) * 16 + (y % 8) * 2;
      int bit = 7 - (x % 8);
      int index = ((row[0] >> bit) & 1) | ((row[1] >> bit) & 1) << 1;
      uint8_t* px = pixels + (y * GB_PRINTER_WIDTH + x) * 4;
      px[0] = px[1] = px[2] = PRINT_GREYS[index];
      px[3] = 0;
    }

  std::string path = Screenshot_NextPath(Screenshot_Folder(), "printer", &GB_Printer.print_counter);
  int ok = Screenshot_SavePNG(path.c_str(), GB_PRINTER_WIDTH, GB_PRINTER_HEIGHT, pixels);
  GB_Printer.print_counter++;
  return ok;
}

// Table-driven CRC-32; see crc.h.
#include "core/crc.h"

static U32 crcTable[256];
static bool crcTableValid = false;

void calculateCRCTable() {
  for (U32 i = 0; i < 256; i++) {
    U32 val = i;
    for (S32 j = 0; j < 8; j++) {
      if (val & 1)
        val = (val >> 1) ^ 0xEDB88320u;
      else
        val >>= 1;
    }
    // Entry 128, for example, shifts seven times down to 1, and the eighth step turns that into
    // 0xEDB88320.
    crcTable[i] = val;
  }
  crcTableValid = true;
}

U32 calculateCRC(const void* data, S32 length, U32 crc) {
  // Null data also returns the running value unchanged, so a chain can pass through it.
  if (length <= 0 || data == nullptr) return crc;
  if (!crcTableValid) calculateCRCTable();
  const U8* buf = static_cast<const U8*>(data);
  for (S32 i = 0; i < length; i++) crc = (crc >> 8) ^ crcTable[(crc ^ buf[i]) & 0xFF];
  return crc;
}

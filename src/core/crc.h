// CRC-32 of the whole engine.
//
// `calculateCRC` is the reflected CRC-32 used by the zip and PNG formats (polynomial 0xEDB88320,
// the standard 256-entry table), started from the caller's value and returned WITHOUT the final
// inversion. Callers start from 0xFFFFFFFF and chain calls by passing the previous result, so a
// checksum over several buffers is the same as over their concatenation. Results are compared
// with each other; the complement of a result is the usual CRC-32 (zlib's crc32) of the data.
#ifndef KALVO_CORE_CRC_H
#define KALVO_CORE_CRC_H

#include "platform/types.h"

static constexpr U32 INITIAL_CRC_VALUE = 0xFFFFFFFFu;

// Fills the table; called on first use by calculateCRC. Safe to call again (same contents).
void calculateCRCTable();

// For each byte b: crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF]. A length of 0 or less returns
// `crc` unchanged.
U32 calculateCRC(const void* data, S32 length, U32 crc = INITIAL_CRC_VALUE);

#endif

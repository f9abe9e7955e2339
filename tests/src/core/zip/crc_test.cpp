// CRC-32: the known value, chaining, and agreement with zlib's crc32 (which adds the inversions).
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "core/crc.h"
#include "zipFixture.h"

namespace {

// Checks calculateCRC as a bare running CRC-32: the caller supplies the start value and gets the
// register back without the final inversion, which is why the results are inverted before they are
// compared with zlib.
TEST(CrcTest, KnownValueAndEmptyInput) {
  EXPECT_EQ(calculateCRC("abc", 3, 0xFFFFFFFFu), 0xCADBBE3Du);
  EXPECT_EQ(~calculateCRC("abc", 3, 0xFFFFFFFFu), 0x352441C2u);
  EXPECT_EQ(calculateCRC("abc", 0, 0x12345678u), 0x12345678u);
  EXPECT_EQ(calculateCRC("abc", -5, 0x12345678u), 0x12345678u);
}

TEST(CrcTest, AgreesWithZlibAndChains) {
  for (size_t size : {1u, 7u, 255u, 4096u, 100000u}) {
    const std::string data = ztest::pattern(size, unsigned(size));
    const U32 ours = calculateCRC(data.data(), S32(data.size()), 0xFFFFFFFFu);
    const uLong theirs = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    EXPECT_EQ(~ours, U32(theirs)) << "size " << size;
    const size_t half = size / 2;
    // The first half's uninverted result is the second half's start value; at size 1 the first
    // half is empty.
    const U32 chained = calculateCRC(data.data() + half, S32(size - half),
                                     calculateCRC(data.data(), S32(half), 0xFFFFFFFFu));
    EXPECT_EQ(chained, ours) << "size " << size;
  }
}

}  // namespace

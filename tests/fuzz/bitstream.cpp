// Every BitStream read over the input. The first byte n says how many of the following bytes are
// operations (at most 64); each operation byte selects a read (low 5 bits) and a parameter (high
// 3 bits, a bit count or a mode); the rest of the input is the packet the reads consume. The
// reads go on after the error flag is set, as a careless owner would let them.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"

volatile U32 gBitstreamSink;  // the values read, kept from the optimiser

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  fuzz::start();
  const size_t opCount = data[0] % 65 < size - 1 ? data[0] % 65 : size - 1;
  const uint8_t* ops = data + 1;
  // The packet in its own block, so any read outside it is seen by the address sanitizer.
  std::vector<U8> packet(data + 1 + opCount, data + size);
  BitStream bs(packet.data(), S32(packet.size()));
  char previous[BitStream::StringBufferSize] = {};
  char text[1024];
  Point3F p;
  MatrixF m;
  U32 sink = 0;
  for (size_t i = 0; i < opCount; i++) {
    const U32 op = ops[i] & 31;
    const S32 param = ops[i] >> 5;         // 0..7
    const S32 bits = 1 + param * 4 + (op & 3);  // 1..32
    switch (op) {
      case 0: sink += bs.readFlag(); break;
      case 1: case 2: case 3: sink += U32(bs.readInt(bits)); break;
      case 4: sink += U32(bs.readSignedInt(bits < 2 ? 2 : bits)); break;
      case 5: sink += bs.readRangedU32(param * 1000u, param * 1000u + (1u << (bits - 1))); break;
      case 6: sink += bs.readCussedU32(); break;
      case 7: sink += bs.readFloat(bits) > 0.5f; break;
      case 8: sink += bs.readSignedFloat(bits < 2 ? 2 : bits) > 0.0f; break;
      case 9: bs.readNormalVector(&p, bits); break;
      case 10: bs.readNormalVector(&p, bits, 1 + param); break;
      case 11: bs.readCompressedPoint(&p, param ? 0.01f * F32(param) : 0.01f); break;
      case 12: bs.readAffineTransform(&m); break;
      case 13: bs.setStringBuffer(param & 1 ? previous : nullptr); break;
      case 14: bs.readString(text); sink += U32(strlen(text)); break;
      case 15: bs.readBits(bits * 8, text); break;
      case 16: bs.read(U32(bits), text); break;
      case 17: { U32 v; bs.read(&v); sink += v; break; }
      case 18: { F64 v; bs.read(&v); break; }
      case 19: bs.readLongString(U32(bits * 31), text); break;
      case 20: bs.setPosition(U32(param * 3)); break;
      case 21: bs.setCompressionPoint(Point3F(F32(param), 1, 2)); break;
      case 22: bs.clearCompressionPoint(); break;
      case 23: sink += bs.testBit(bits * param); break;
      case 24: bs.readClassId(U32(param % 3), U32(param % 4)); break;
      default: sink += bs.getBitPosition(); break;
    }
  }
  gBitstreamSink = sink;
  return 0;
}

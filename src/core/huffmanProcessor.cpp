// HuffmanProcessor: building the fixed code and the coded string form (see huffmanProcessor.h).
#include "core/huffmanProcessor.h"

#include <cstring>

#include "core/bitStream.h"

HuffmanProcessor HuffmanProcessor::g_huffProcessor;

// Character counts by byte value. These numbers are part of the wire format.
const U32 HuffmanProcessor::csm_charFreqs[CharCount] = {
    // 0-15
    0, 0, 0, 0, 0, 0, 0, 0, 0, 329, 21, 0, 0, 0, 0, 0,
    // 16-31
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 32-47
    2809, 68, 0, 27, 0, 58, 3, 62, 4, 7, 0, 0, 15, 65, 554, 3,
    // 48-63
    394, 404, 189, 117, 30, 51, 27, 15, 34, 32, 80, 1, 142, 3, 142, 39,
    // 64-79
    0, 144, 125, 44, 122, 275, 70, 135, 61, 127, 8, 12, 113, 246, 122, 36,
    // 80-95
    185, 1, 149, 309, 335, 12, 11, 14, 54, 151, 0, 0, 2, 0, 0, 211,
    // 96-111
    0, 2090, 344, 736, 993, 2872, 701, 605, 646, 1552, 328, 305, 1240, 735, 1533, 1713,
    // 112-127
    562, 3, 1775, 1149, 1469, 979, 407, 553, 59, 279, 31, 0, 0, 0, 68, 0,
    // 128-255: all zero
};

S16 HuffmanProcessor::determineIndex(const HuffWrap& wrap) const {
  if (wrap.node)
    return S16(wrap.node - nodes);
  return S16(-((wrap.leaf - leaves) + 1));
}

void HuffmanProcessor::buildTables() {
  if (codeReady)
    return;
  codeReady = true;

  for (S32 i = 0; i < CharCount; i++) {
    HuffLeaf& leaf = leaves[i];
    leaf.weight = csm_charFreqs[i] + 1;
    leaf.character = U8(i);
    leaf.codeBits = 0;
    leaf.codeLength = 0;
  }

  // Node 0 is the root's place; merged nodes are appended from index 1.
  nodes[0] = HuffNode{0, 0, 0};
  nodeCount = 1;

  HuffWrap work[CharCount];
  for (S32 i = 0; i < CharCount; i++)
    work[i] = HuffWrap{nullptr, &leaves[i]};

  S32 count = CharCount;
  while (count > 1) {
    // The two lightest, the first met winning among equal weights.
    U32 min1 = 0xFFFFFFFEu, min2 = 0xFFFFFFFFu;
    S32 i1 = -1, i2 = -1;
    for (S32 i = 0; i < count; i++) {
      const U32 w = work[i].getWeight();
      if (w < min1) {
        min2 = min1;
        i2 = i1;
        min1 = w;
        i1 = i;
      } else if (w < min2) {
        min2 = w;
        i2 = i;
      }
    }

    HuffNode& node = nodes[nodeCount];
    node.weight = work[i1].getWeight() + work[i2].getWeight();
    node.child0 = determineIndex(work[i1]);
    node.child1 = determineIndex(work[i2]);

    const S32 lo = i1 < i2 ? i1 : i2;
    const S32 hi = i1 < i2 ? i2 : i1;
    work[lo] = HuffWrap{&nodes[nodeCount], nullptr};
    if (hi != count - 1)
      work[hi] = work[count - 1];
    count--;
    nodeCount++;
  }

  // The last node made is the root; it also stays at its own index.
  nodes[0] = nodes[nodeCount - 1];
  generateCodes(0, 0, 0);
}

void HuffmanProcessor::generateCodes(U32 code, S32 index, S32 depth) {
  if (index < 0) {
    HuffLeaf& leaf = leaves[-(index + 1)];
    leaf.codeBits = code;
    leaf.codeLength = U8(depth);
    return;
  }
  const HuffNode& node = nodes[index];
  const U32 bit = depth < 32 ? (1u << depth) : 0u;
  generateCodes(code & ~bit, node.child0, depth + 1);
  generateCodes(code | bit, node.child1, depth + 1);
}

const HuffmanProcessor::HuffLeaf& HuffmanProcessor::getLeaf(U8 character) {
  buildTables();
  return leaves[character];
}

const HuffmanProcessor::HuffNode& HuffmanProcessor::getNode(S32 index) {
  buildTables();
  if (index < 0 || index >= nodeCount)
    index = 0;
  return nodes[index];
}

bool HuffmanProcessor::writeHuffBuffer(BitStream* stream, const char* string, S32 maxLen) {
  if (!string) {
    stream->writeFlag(false);
    stream->writeInt(0, 8);
    return true;
  }
  buildTables();

  // The length field is 8 bits: a longer limit would wrap the length and corrupt the stream.
  if (maxLen > MaxStringLength)
    maxLen = MaxStringLength;
  if (maxLen < 0)
    maxLen = 0;
  S32 len = 0;
  while (len < maxLen && string[len])
    len++;

  const U8* chars = reinterpret_cast<const U8*>(string);
  U32 total = 0;
  for (S32 i = 0; i < len; i++)
    total += leaves[chars[i]].codeLength;

  if (total >= U32(len) * 8) {
    stream->writeFlag(false);
    stream->writeInt(len, 8);
    stream->writeBits(len * 8, chars);
    return true;
  }
  stream->writeFlag(true);
  stream->writeInt(len, 8);
  for (S32 i = 0; i < len; i++) {
    const HuffLeaf& leaf = leaves[chars[i]];
    stream->writeInt(S32(leaf.codeBits), leaf.codeLength);
  }
  return true;
}

bool HuffmanProcessor::readHuffBuffer(BitStream* stream, char* buffer) {
  buildTables();

  if (stream->readFlag()) {
    const S32 len = stream->readInt(8);
    for (S32 i = 0; i < len; i++) {
      // Every path ends at a leaf within 15 decisions; a stream that runs out reads 0 bits.
      S32 index = 0;
      while (index >= 0) {
        const HuffNode& node = nodes[index];
        index = stream->readFlag() ? node.child1 : node.child0;
      }
      buffer[i] = char(leaves[-(index + 1)].character);
    }
    buffer[len] = 0;
    return true;
  }

  const S32 len = stream->readInt(8);
  // A refused read leaves the destination alone; clear it so no stale bytes become the string.
  std::memset(buffer, 0, len);
  stream->readBits(len * 8, buffer);
  buffer[len] = 0;
  return true;
}

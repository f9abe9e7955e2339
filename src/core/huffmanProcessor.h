// HuffmanProcessor: the one coded form of every string carried in a BitStream.
//
// Coded form: a flag bit, the length in 8 bits, then either the raw bytes (flag 0) or the
// Huffman codes of the characters (flag 1), whichever is strictly shorter (ties go raw). At most
// 255 characters travel; the length field never holds more.
//
// The code is fixed: it is built once, lazily, from the 256 character counts compiled in below
// (csm_charFreqs), so writer and reader need no table on the wire. The counts, the merge order
// with its tie-breaks and the code bit order are the format; changing any of them changes every
// packet and every chunk-file header. A code's bits are the decisions from the root, 0 for child0
// and 1 for child1, first decision in bit 0 and first on the wire. With these counts the codes
// run from 4 bits (space, a, e, i, n, o, r, t) to 15 bits (characters whose count is 0).
//
// The node and leaf lists are fixed arrays (256 each), so the build allocates nothing and the
// static instance has no constructor work. Main thread only; the lazy build is not locked.
#ifndef KALVO_CORE_HUFFMANPROCESSOR_H
#define KALVO_CORE_HUFFMANPROCESSOR_H

#include "platform/types.h"

class BitStream;

class HuffmanProcessor {
public:
  struct HuffLeaf {
    U32 weight;      // count + 1, so every character has a code
    U8 codeLength;   // number of code bits
    U8 character;
    U32 codeBits;    // first decision in bit 0; bits above codeLength are meaningless
  };

  // A child value v >= 0 names node v; v < 0 names leaf -(v + 1).
  struct HuffNode {
    U32 weight;
    S16 child0;
    S16 child1;
  };

  // During the build: refers to either a node or a leaf.
  struct HuffWrap {
    HuffNode* node;
    HuffLeaf* leaf;
    U32 getWeight() const { return node ? node->weight : leaf->weight; }
  };

  enum { CharCount = 256, MaxStringLength = 255 };

  static const U32 csm_charFreqs[CharCount];
  static HuffmanProcessor g_huffProcessor;

  constexpr HuffmanProcessor() : codeReady(false), nodeCount(0), nodes{}, leaves{} {}

  // Builds the leaves, the tree and the codes. Runs once; later calls do nothing.
  void buildTables();

  // Writes the coded form of at most maxLen characters (maxLen cut to 0 .. 255). A null string is
  // written as the empty one (9 zero bits) without building the code. Returns true.
  bool writeHuffBuffer(BitStream* stream, const char* string, S32 maxLen);

  // Reads one coded string into `buffer` (256 bytes) and terminates it. A stream that runs out
  // sets its error flag and yields zero bits, so decoding always ends; the result is then
  // meaningless but bounded. Returns true.
  bool readHuffBuffer(BitStream* stream, char* buffer);

  // Inspection for tests and tools (builds the code first).
  const HuffLeaf& getLeaf(U8 character);
  const HuffNode& getNode(S32 index);
  S32 getNodeCount() const { return nodeCount; }
  bool isCodeReady() const { return codeReady; }

private:
  S16 determineIndex(const HuffWrap& wrap) const;
  // Assigns the codes of the subtree at child value `index`; `code` holds the decisions so far.
  void generateCodes(U32 code, S32 index, S32 depth);

  bool codeReady;
  S32 nodeCount;
  HuffNode nodes[CharCount];  // index 0 is the root
  HuffLeaf leaves[CharCount];  // index i is character i
};

#endif

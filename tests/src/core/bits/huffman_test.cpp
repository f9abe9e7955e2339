// The coded string form: byte-exact examples, the shape of the fixed code, the raw/coded choice,
// the length cut, and decoding of arbitrary bits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/crc.h"
#include "core/huffmanProcessor.h"

namespace {

HuffmanProcessor& huff() { return HuffmanProcessor::g_huffProcessor; }

// Writes one coded string into a zeroed buffer; returns the bits used.
S32 code(const char* s, S32 maxLen, U8* out, S32 outSize) {
  std::memset(out, 0, outSize);
  BitStream bs(out, outSize);
  huff().writeHuffBuffer(&bs, s, maxLen);
  EXPECT_FALSE(bs.getError());
  return bs.getBitPosition();
}

std::string decode(const U8* in, S32 size, S32* bitsUsed = nullptr) {
  BitStream bs(const_cast<U8*>(in), size);
  char buf[256];
  std::memset(buf, 'X', sizeof(buf));
  huff().readHuffBuffer(&bs, buf);
  if (bitsUsed)
    *bitsUsed = bs.getBitPosition();
  return buf;
}

} // namespace

TEST(Huffman, CountTable) {
  U32 sum = 0, nonZero = 0;
  for (U32 c : HuffmanProcessor::csm_charFreqs) {
    sum += c;
    nonZero += c != 0;
  }
  EXPECT_EQ(sum, 32526u);
  EXPECT_EQ(nonZero, 84u);
}

TEST(Huffman, ReaderBuildsTheCodeOnItsOwn) {
  // A fresh processor that has never written decodes the example bytes.
  static HuffmanProcessor fresh;
  EXPECT_FALSE(fresh.isCodeReady());
  U8 bytes[] = {0x07, 0x72, 0x87, 0x01};
  BitStream bs(bytes, sizeof(bytes));
  char buf[256];
  fresh.readHuffBuffer(&bs, buf);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(bs.getBitPosition(), 25);
  EXPECT_TRUE(fresh.isCodeReady());
  EXPECT_EQ(fresh.getNodeCount(), 256);
}

TEST(Huffman, ByteExactExamples) {
  struct Case {
    const char* text;
    S32 bits;
    std::vector<U8> bytes;  // empty: not checked
  };
  const Case cases[] = {
      {"abc", 25, {0x07, 0x72, 0x87, 0x01}},
      {"TEXT", 39, {}},
      {"SCHK", 41, {0x08, 0xA6, 0x86, 0x90, 0x96, 0x00}},  // raw: flag 0, 4, the bytes
      {"", 9, {0x00, 0x00}},
      {nullptr, 9, {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    U8 out[64];
    const S32 bits = code(c.text, 255, out, sizeof(out));
    const char* name = c.text ? c.text : "(null)";
    EXPECT_EQ(bits, c.bits) << name;
    for (size_t i = 0; i < c.bytes.size(); i++)
      EXPECT_EQ(out[i], c.bytes[i]) << name << " byte " << i;
    S32 used = 0;
    EXPECT_EQ(decode(out, sizeof(out), &used), c.text ? c.text : "") << name;
    EXPECT_EQ(used, c.bits) << name;
  }
  // The example's codes, first decision in bit 0.
  EXPECT_EQ(huff().getLeaf('a').codeLength, 4);
  EXPECT_EQ(huff().getLeaf('a').codeBits & 0xF, 0x9u);  // 1001
  EXPECT_EQ(huff().getLeaf('b').codeLength, 7);
  EXPECT_EQ(huff().getLeaf('b').codeBits & 0x7F, 0x3Bu);  // 1101110
  EXPECT_EQ(huff().getLeaf('c').codeLength, 5);
  EXPECT_EQ(huff().getLeaf('c').codeBits & 0x1F, 0x18u);  // 00011
}

TEST(Huffman, CodeShape) {
  // A complete prefix code: the code lengths fill the tree exactly (Kraft sum 1).
  U64 kraft = 0;
  const char* shortest = " aeinort";
  for (S32 c = 0; c < 256; c++) {
    const auto& leaf = huff().getLeaf(U8(c));
    const bool zero = HuffmanProcessor::csm_charFreqs[c] == 0;
    ASSERT_GE(leaf.codeLength, 4) << "char " << c;
    ASSERT_LE(leaf.codeLength, 15) << "char " << c;
    EXPECT_EQ(leaf.codeLength == 15, zero) << "char " << c;
    EXPECT_EQ(leaf.codeLength == 4, c != 0 && std::strchr(shortest, c) != nullptr) << "char " << c;
    kraft += U64(1) << (15 - leaf.codeLength);
  }
  EXPECT_EQ(kraft, U64(1) << 15);

  // The code lengths behind the chunk-code examples: TEXT 7+7+9+7, SCHK 7+10+9+11.
  const struct {
    char c;
    U8 length;
  } lengths[] = {{'T', 7}, {'E', 7}, {'X', 9}, {'S', 7}, {'C', 10}, {'H', 9}, {'K', 11}};
  for (const auto& l : lengths)
    EXPECT_EQ(huff().getLeaf(U8(l.c)).codeLength, l.length) << l.c;

  // The whole table is wire format (stored chunk headers and every packet depend on it): a
  // checksum over every character's code and length pins it, including the merge tie-breaks
  // that the examples above do not reach.
  U32 crc = 0xFFFFFFFF;
  for (S32 c = 0; c < 256; c++) {
    const auto& leaf = huff().getLeaf(U8(c));
    const U32 bits = leaf.codeBits & ((1u << leaf.codeLength) - 1);
    const U8 rec[5] = {U8(bits), U8(bits >> 8), U8(bits >> 16), U8(bits >> 24), leaf.codeLength};
    crc = calculateCRC(rec, 5, crc);
  }
  EXPECT_EQ(crc, 0x65943E94u);
  // Every code decodes to its own character.
  for (S32 c = 1; c < 256; c++) {
    const char s[2] = {char(c), 0};
    U8 raw[] = {0x01, 0, 0, 0, 0, 0, 0, 0};
    // Forced coded form: flag 1, length 1, then the code.
    BitStream bs(raw, sizeof(raw));
    bs.writeFlag(true);
    bs.writeInt(1, 8);
    bs.writeInt(S32(huff().getLeaf(U8(c)).codeBits), huff().getLeaf(U8(c)).codeLength);
    EXPECT_EQ(decode(raw, sizeof(raw)), std::string(s)) << "char " << c;
  }
}

TEST(Huffman, RawOrCodedChoice) {
  // Find a string whose code is exactly as long as its bytes: ties go raw.
  std::string tie;
  for (S32 a = 1; a < 256 && tie.empty(); a++)
    for (S32 b = 1; b < 256 && tie.empty(); b++)
      if (huff().getLeaf(U8(a)).codeLength + huff().getLeaf(U8(b)).codeLength == 16)
        tie = std::string{char(a), char(b)};
  ASSERT_FALSE(tie.empty());
  std::string highBytes;
  for (S32 c = 128; c < 256; c += 9)
    highBytes += char(c);

  struct Case {
    const char* what;
    std::string text;
    bool coded;
  };
  const Case cases[] = {
      {"code as long as the bytes", tie, false},
      {"bytes from 128 up", highBytes, false},
      {"ordinary text", "the quick brown fox", true},
      {"one frequent letter", "e", true},
  };
  for (const Case& c : cases) {
    U8 out[300];
    const S32 bits = code(c.text.c_str(), 255, out, sizeof(out));
    EXPECT_EQ((out[0] & 1) != 0, c.coded) << c.what;
    if (!c.coded) {
      EXPECT_EQ(bits, 9 + 8 * S32(c.text.size())) << c.what;
    }
    EXPECT_EQ(decode(out, sizeof(out)), c.text) << c.what;
  }
}

TEST(Huffman, LengthIsCutToMaxLen) {
  const std::string longText(300, 'e');
  struct Case {
    S32 maxLen;
    S32 expectedLen;
  };
  const Case cases[] = {{255, 255}, {4, 4}, {1000, 255}, {0, 0}, {-3, 0}};
  for (const Case& c : cases) {
    U8 out[400];
    code(longText.c_str(), c.maxLen, out, sizeof(out));
    BitStream bs(out, sizeof(out));
    bs.readFlag();
    EXPECT_EQ(bs.readInt(8), c.expectedLen) << "maxLen " << c.maxLen;
    EXPECT_EQ(decode(out, sizeof(out)), longText.substr(0, c.expectedLen)) << "maxLen " << c.maxLen;
  }
}

TEST(Huffman, ArbitraryBitsAlwaysDecodeWithinBounds) {
  std::mt19937 rng(77);
  for (S32 round = 0; round < 200; round++) {
    U8 junk[600];
    for (U8& b : junk)
      b = U8(rng());
    junk[0] |= 1;  // coded form
    S32 used = 0;
    const std::string s = decode(junk, sizeof(junk), &used);
    const S32 len = (junk[0] >> 1) | ((junk[1] & 1) << 7);
    EXPECT_EQ(S32(s.size()) <= len, true);
    EXPECT_LE(used, 9 + len * 15);
  }
  // A stream that runs out mid-string: the error flag is set, the result stays bounded.
  U8 cut[3] = {0xFF, 0xFF, 0xFF};
  BitStream bs(cut, sizeof(cut));
  char buf[256];
  huff().readHuffBuffer(&bs, buf);
  EXPECT_TRUE(bs.getError());
  EXPECT_LE(std::strlen(buf), 255u);
  // A raw string cut short reads as zeros, not stale buffer contents.
  U8 rawCut[2] = {0x10, 0x00};  // flag 0, length 8, no bytes follow
  BitStream rs(rawCut, sizeof(rawCut));
  std::memset(buf, 'X', sizeof(buf));
  huff().readHuffBuffer(&rs, buf);
  EXPECT_TRUE(rs.getError());
  EXPECT_STREQ(buf, "");
}

TEST(Huffman, RandomStringsRoundTrip) {
  std::mt19937 rng(3);
  const char alphabet[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789_.-/\\";
  std::vector<U8> packet(64 * 1024);
  BitStream out(packet.data(), S32(packet.size()));
  std::vector<std::string> texts;
  for (S32 i = 0; i < 300; i++) {
    std::string s;
    const S32 len = S32(rng() % 256);
    const bool binary = (i % 5) == 0;
    for (S32 k = 0; k < len; k++)
      s += binary ? char(1 + rng() % 255) : alphabet[rng() % (sizeof(alphabet) - 1)];
    texts.push_back(s.substr(0, 255));
    huff().writeHuffBuffer(&out, s.c_str(), 255);
  }
  ASSERT_FALSE(out.getError());
  BitStream in(packet.data(), S32(packet.size()));
  for (const std::string& s : texts) {
    char buf[256];
    huff().readHuffBuffer(&in, buf);
    ASSERT_EQ(std::string(buf), s);
  }
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
}

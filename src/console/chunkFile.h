// Chunk files: a tree of chunk objects stored as bit-packed records.
//
// A chunk is a sim group (`SimChunk`) that writes its own data as a body and whose members are the
// chunks below it. Each chunk class has a four-character code and a version. The chunk classes are
// sim objects, so this code lives with the console and uses core's BitStream for the packing.
//
// File format (little-endian):
//   offset 0  4 bytes  magic "PCHK" (first character in the low byte of the 32-bit value)
//   offset 4  4 bytes  file version, always 2
//   offset 8  ...      the root chunk record
// Chunk record:
//   1 byte   H, the byte length of the header that follows
//   H bytes  header, a BitStream padded with zero bits to a whole byte:
//              writeCussedU32(version), writeCussedU32(body length L),
//              writeString(code, 4) (the Huffman coded form), writeCussedU32(child count N),
//              32-bit CRC-32 (start 0xFFFFFFFF, no final inversion) of the L body bytes
//   L bytes  body, as the chunk's class wrote it
//   ...      N child records, in member order
// The 32-bit code of a chunk is its code string with the first character in the low byte;
// missing characters count as 0.
//
// Loading refuses damaged files: every length and count is checked against the bytes that remain
// in the stream, a truncated record or chunks nested deeper than MaxNestingDepth fail the whole
// load (the chunks already made are deleted), so nothing is allocated beyond the file's size. The
// checksum is handed to the chunk's readChunk and not verified. A record of unknown code, or of a
// version newer than its class supports, becomes an `UnknownChunk` that keeps the code, version,
// checksum and body it was read with, so the tree saved again writes it back unchanged.
//
// Saving assembles each body and header in two shared InfiniteBitStreams (so saving is not
// reentrant) and writes each record's header and body before its children. The disc cannot be
// written on this console, so saving by file name always fails; `save(Stream&)` writes anywhere.
//
// Main thread only.
#ifndef KALVO_CONSOLE_CHUNKFILE_H
#define KALVO_CONSOLE_CHUNKFILE_H

#include "console/simBase.h"
#include "core/resManager.h"
#include "core/tVector.h"

class BitStream;
class Stream;

class SimChunk : public SimGroup {
  typedef SimGroup Parent;

public:
  // One registry record: the first record of a code names the class that loads it.
  struct FourCCEntry {
    U32 fourCC;
    AbstractClassRep* classRep;
  };
  // Filled by initChunkMappings, in class-list order.
  static Vector<FourCCEntry> smFourCCList;

  SimChunk() = default;
  DECLARE_CONOBJECT(SimChunk);

  // ---- Virtual operations added by chunks -------------------------------------------------------
  // "SCHK", version 1, empty body.
  virtual U32 getFourCC();
  virtual U32 getChunkVersion();
  // The body: `length` bytes behind `stream`; version, checksum and code are the record's.
  virtual void readChunk(BitStream& stream, U32 length, U32 version, U32 checksum, U32 fourCC);
  virtual void writeChunk(BitStream& stream);
  // The code's four characters (low byte first, up to the first zero byte), interned
  // case-sensitively.
  virtual StringTableEntry getFourCCString();

  // The 32-bit code of a code string (at most its first four characters count).
  static U32 makeFourCC(const char* code);
  // Fills the registry from the class list and registers ".chunk" with the resource manager.
  // Runs at start-up after the console classes are initialised; a second call refills the
  // registry and registers nothing twice.
  static void initChunkMappings();
  // A new, unregistered chunk of the class the registry gives for the code; an UnknownChunk
  // (after a warning that prints the code's characters from the high byte down) when none.
  static SimChunk* createChunkFromFourCC(U32 fourCC);
};

// "TEXT", version 2: one interned text, the persistent field "textData".
// Body, version 2: a U32 length n, then the text as a long string (U32 length, at most n, then
// the characters). Version 1: a short string (a length byte and the characters). Version 0: empty.
class TextChunk : public SimChunk {
  typedef SimChunk Parent;

public:
  StringTableEntry mText;

  TextChunk();
  DECLARE_CONOBJECT(TextChunk);
  static void initPersistFields();

  U32 getFourCC() override;
  U32 getChunkVersion() override;
  // Texts are cut to the body: an inner length above the outer one, or a length beyond the
  // body's end, reads only the characters that both allow.
  void readChunk(BitStream& stream, U32 length, U32 version, U32 checksum, U32 fourCC) override;
  void writeChunk(BitStream& stream) override;
};

// A chunk the program cannot interpret, kept as read. A fresh one has code 0, version 0 and no
// body, so the registry holds it under code 0 (the code of the empty placeholder record).
class UnknownChunk : public SimChunk {
  typedef SimChunk Parent;

public:
  U32 mChunkFourCC = 0;
  char mChunkFourCCString[5] = {};
  U32 mChunkVersion = 0;
  U32 mChunkCRC = 0;
  U32 mDataLength = 0;
  U8* mData = nullptr;  // mDataLength bytes (dMalloc), owned

  UnknownChunk() = default;
  ~UnknownChunk() override;
  DECLARE_CONOBJECT(UnknownChunk);

  U32 getFourCC() override;
  U32 getChunkVersion() override;
  void readChunk(BitStream& stream, U32 length, U32 version, U32 checksum, U32 fourCC) override;
  // The body bytes it was read with.
  void writeChunk(BitStream& stream) override;
  StringTableEntry getFourCCString() override;
  U32 getChunkCRC() const { return mChunkCRC; }
};

// One loaded chunk file. It refers to its root without owning it: the root is a registered sim
// object (a member of "ChunkFileGroup"), and the reference becomes null when the root is deleted.
class ChunkFile : public ResourceInstance {
public:
  enum : U32 {
    FileMagic = 0x4B484350u,  // "PCHK"
    FileVersion = 2,
    MaxNestingDepth = 1000,   // levels, the root being level 1
  };

  ChunkFile() = default;
  ~ChunkFile() override = default;

  // The resource loader of ".chunk": a loaded ChunkFile, or null when the load failed.
  static ResourceInstance* constructChunkFile(Stream& stream);

  // Reads a whole file from the stream's position; on success the root joins "ChunkFileGroup".
  // On any failure an error is printed, every chunk the load made is deleted, and false.
  bool load(Stream& stream);
  // Opens the file for writing through the resource manager (always refused on this console).
  bool save(const char* fileName);
  // Writes the file; false without a root or when a write fails.
  bool save(Stream& stream);

  SimChunk* getRoot() { return mRoot; }
  void setRoot(SimChunk* root) { mRoot = root; }

private:
  bool saveInner(Stream& stream, SimChunk* chunk);
  // Reads one record and registers its chunk; null (nothing left behind) on a damaged record.
  // `remaining` counts the stream's bytes not yet read.
  SimChunk* loadRecord(Stream& stream, U32& remaining, U32& childCount);

  SimObjectPtr<SimChunk> mRoot;
};

namespace Sim {
// The group "ChunkFileGroup" that receives every loaded root chunk (null outside Sim::init).
SimGroup* getChunkFileGroup();
}  // namespace Sim

#endif

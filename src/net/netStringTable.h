// Tagged strings: the process-wide table of counted texts (`gNetStringTable`), the counted handle
// native code holds (`StringHandle`), and each connection's 32-entry table of texts announced to
// its peer (`ConnectionStringTable`).
//
// Global table. Ids are small integers; 0 never names a text. An entry is live while either of
// its two counts (native and connection references; script references) is non-zero; a freed
// entry goes to the head of the free list and its id is the next one handed out. Texts compare
// case-sensitively; the bucket is the engine's case-blind hash modulo 2,128. Texts live in a
// block pool (65,536-byte blocks) until `repack`. Ids outside the table name no text.
//
// Tag form: scripts see a tagged string as the byte 1 followed by the id in decimal (and, once
// expanded, a space and the text).
//
// Connection table. Entry i is announced to the peer as index i (5 bits on the wire). The 32
// entries form a use-order list: `checkString` moves the entry it returns to the most-recent end
// and reuses the least recently used one for a new text, posting a `NetStringEvent` (guaranteed,
// ordered) so the peer's remote map follows. `peerHasIt` is set when that event is acknowledged.
//
// Main thread only.
#ifndef KALVO_NET_NETSTRINGTABLE_H
#define KALVO_NET_NETSTRINGTABLE_H

#include "platform/types.h"

class DataChunker;
class NetConnection;
class BitStream;
class ResizeBitStream;

class NetStringTable {
public:
  enum { InitialCapacity = 16, HashTableSize = 2128, PoolBlockSize = 65536 };
  static constexpr U32 EndOfFreeList = 0xFFFFFFFFu;

  // The global table (gNetStringTable). create also installs the interpreter's tagged strings
  // over it (console/taggedStrings.h); destroy removes them first.
  static void create();
  static void destroy();

  // The id of the text with one more native reference (a new entry when it is not present).
  U32 addString(const char* text);
  void incStringRef(U32 id);
  void incStringRefScript(U32 id);
  // Drops one reference of the kind; frees the entry when both counts reach 0.
  void removeString(U32 id, bool script = false);
  // The text of a live id; null for 0, a free entry or an id beyond the table.
  const char* lookupString(U32 id) const;
  // 0x01, the id and a space, then the text with %1..%9 replaced by argv[0..8] (see the .cpp).
  // Always zero-terminated within size (size > 0).
  void expandString(U32 id, char* buffer, U32 size, U32 argc, const char** argv) const;
  // Copies every live text into a fresh pool, following the live list, and frees the old one.
  void repack();

  U32 getCapacity() const { return mCapacity; }
  U32 getRefCount(U32 id) const { return id < mCapacity ? mEntries[id].refCount : 0; }
  U32 getScriptRefCount(U32 id) const {
    return id < mCapacity ? mEntries[id].scriptRefCount : 0;
  }

private:
  NetStringTable();
  ~NetStringTable();

  struct Entry {
    char* string;
    U32 refCount;
    U32 scriptRefCount;
    U32 next;  // bucket chain while live, free list while free
    U32 liveNext;
    U32 livePrev;
  };
  void freeEntry(U32 id);

  U32 mCapacity;
  U32 mFirstFree;
  U32 mFirstLive;
  Entry* mEntries;
  U32 mBuckets[HashTableSize];
  DataChunker* mTextPool;
};

extern NetStringTable* gNetStringTable;

// A counted reference to a global id; 0 holds nothing. Without a global table it holds nothing.
class StringHandle {
public:
  StringHandle() = default;
  explicit StringHandle(U32 id);
  explicit StringHandle(const char* text);
  StringHandle(const StringHandle& other);
  ~StringHandle();
  StringHandle& operator=(const StringHandle& other);

  U32 getIndex() const { return mId; }
  bool isValidString() const { return mId != 0; }
  const char* getString() const;
  bool operator==(const StringHandle& o) const { return mId == o.mId; }
  bool operator!=(const StringHandle& o) const { return mId != o.mId; }

private:
  U32 mId = 0;
};

class ConnectionStringTable {
public:
  enum { EntryCount = 32, EntryBitSize = 5 };

  explicit ConnectionStringTable(NetConnection* owner);
  ~ConnectionStringTable() = default;
  ConnectionStringTable(const ConnectionStringTable&) = delete;
  ConnectionStringTable& operator=(const ConnectionStringTable&) = delete;

  // The index the text is (or is now being) announced under; *peerHasIt tells whether the
  // announcement was acknowledged (may be null).
  U32 checkString(const StringHandle& string, bool* peerHasIt = nullptr);
  // The index of the entry holding the text, 0 when none does.
  U32 getNetSendId(const StringHandle& string) const;
  void mapString(U32 index, const StringHandle& string);
  // The handle the peer's index stands for; empty for an index outside 0..31.
  StringHandle lookupString(U32 index) const;
  void confirmStringReceived(const StringHandle& string, U32 index);

  // Each remote-map slot: a flag, then the text (at most 255 characters).
  void writeDemoStartBlock(ResizeBitStream* stream);
  void readDemoStartBlock(BitStream* stream);

  struct Entry {
    StringHandle string;
    U32 index;
    Entry* nextInBucket;
    Entry* nextLru;
    Entry* prevLru;
    bool peerHasIt;
  };

private:
  void unlinkLru(Entry* e);
  void pushMostRecent(Entry* e);

  Entry mEntries[EntryCount];
  Entry* mBuckets[EntryCount];
  StringHandle mRemoteMap[EntryCount];
  Entry mLruHead;
  Entry mLruTail;
  NetConnection* mConnection;
};

#endif

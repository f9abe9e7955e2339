// The global tagged-string table, string handles and the per-connection string tables
// (netStringTable.h), and the event that announces a mapping to the peer.
#include "net/netStringTable.h"

#include "console/console.h"
#include "console/taggedStrings.h"
#include "core/dataChunker.h"
#include "core/stringTable.h"
#include "net/netConnection.h"
#include "platform/platform.h"

// Stores texts under small counted ids and gives each connection a short table of recently used
// ids that its peer is told about. The global table keeps its entries in one growing array, where
// a live entry sits in a hash bucket and the live list, and a freed one on the free list.
// StringHandle wraps the native count, so holding a handle keeps its text alive. When checkString
// gives a slot to a new text it posts a NetStringEvent; the receiver maps the index to an id of
// its own table, and delivery sets peerHasIt on the sender.
NetStringTable* gNetStringTable = nullptr;

// The interpreter's tagged strings (console/taggedStrings.h), installed while the global table
// exists.
namespace {
// Both functions use the global pointer unchecked, so create installs them after the table exists
// and destroy removes them before deleting it.
U32 addTaggedString(const char* text) { return gNetStringTable->addString(text); }
const char* getTaggedString(U32 id) { return gNetStringTable->lookupString(id); }
const TaggedStringTable kTaggedStrings = {addTaggedString, getTaggedString};
}  // namespace

// ---- Global table -----------------------------------------------------------------------------

NetStringTable::NetStringTable() {
  mCapacity = InitialCapacity;
  mEntries = static_cast<Entry*>(dMalloc(sizeof(Entry) * mCapacity));
  for (U32 i = 0; i < mCapacity; i++) {
    // Each next names the following index, so at the initial capacity of 16 the free list runs
    // from 1 to 15.
    mEntries[i] = Entry{nullptr, 0, 0, i + 1, 0, 0};
  }
  mEntries[mCapacity - 1].next = EndOfFreeList;
  // Entry 0 stays off the free list, because 0 ends the bucket chains and the live list and means
  // no text.
  mEntries[0].next = 0;
  mFirstFree = 1;
  mFirstLive = 0;
  for (U32& b : mBuckets)
    b = 0;
  mTextPool = new DataChunker(PoolBlockSize);
}

NetStringTable::~NetStringTable() {
  delete mTextPool;
  dFree(mEntries);
}

void NetStringTable::create() {
  if (!gNetStringTable)
    gNetStringTable = new NetStringTable;
  Con::installTaggedStrings(&kTaggedStrings);
}

void NetStringTable::destroy() {
  Con::installTaggedStrings(nullptr);
  delete gNetStringTable;
  gNetStringTable = nullptr;
}

U32 NetStringTable::addString(const char* text) {
  if (!text)
    text = "";
  const U32 bucket = _StringTable::hashString(text) % HashTableSize;
  // The hash ignores case, so texts that differ only in case share a bucket; dStrcmp still tells
  // them apart and they get separate ids.
  for (U32 walk = mBuckets[bucket]; walk; walk = mEntries[walk].next)
    if (dStrcmp(mEntries[walk].string, text) == 0) {
      mEntries[walk].refCount++;
      return walk;
    }
  const U32 id = mFirstFree;
  // Taking the last free entry grows the array first, so mFirstFree always names a usable entry.
  // At capacity 16, handing out id 15 doubles the array to 32 and the free list goes on at 16.
  // dRealloc may move the array, so no Entry reference may be held across this call.
  if (mEntries[id].next == EndOfFreeList) {
    const U32 newCapacity = mCapacity * 2;
    mEntries = static_cast<Entry*>(dRealloc(mEntries, sizeof(Entry) * newCapacity));
    for (U32 i = mCapacity; i < newCapacity; i++)
      mEntries[i] = Entry{nullptr, 0, 0, i + 1, 0, 0};
    mEntries[newCapacity - 1].next = EndOfFreeList;
    mFirstFree = mCapacity;
    mCapacity = newCapacity;
  } else {
    mFirstFree = mEntries[id].next;
  }
  Entry& e = mEntries[id];
  e.refCount = 1;
  e.scriptRefCount = 0;
  const U32 len = dStrlen(text) + 1;
  e.string = static_cast<char*>(mTextPool->alloc(S32(len)));
  dMemcpy(e.string, text, len);
  e.next = mBuckets[bucket];
  mBuckets[bucket] = id;
  e.liveNext = mFirstLive;
  e.livePrev = 0;
  if (mFirstLive)
    mEntries[mFirstLive].livePrev = id;
  mFirstLive = id;
  return id;
}

void NetStringTable::incStringRef(U32 id) {
  // An entry without counts is on the free list and its text may be gone, so an old id cannot
  // bring it back.
  if (id && id < mCapacity && (mEntries[id].refCount || mEntries[id].scriptRefCount))
    mEntries[id].refCount++;
}

void NetStringTable::incStringRefScript(U32 id) {
  if (id && id < mCapacity && (mEntries[id].refCount || mEntries[id].scriptRefCount))
    mEntries[id].scriptRefCount++;
}

void NetStringTable::removeString(U32 id, bool script) {
  if (!id || id >= mCapacity)
    return;
  Entry& e = mEntries[id];
  if (!script) {
    if (!e.refCount)
      return;  // nothing of this kind is held: a stray release changes nothing
    // The decrement runs whatever the other count is. With one native and one script reference, a
    // native release leaves 0 and 1 and the entry stays.
    if (--e.refCount || e.scriptRefCount)
      return;
  } else {
    if (!e.refCount && !e.scriptRefCount)
      return;
    if (!e.scriptRefCount) {
      Con::errorf("removeTaggedString failed!  Ref count is already 0 for string: %s", e.string);
      return;
    }
    if (--e.scriptRefCount || e.refCount)
      return;
  }
  freeEntry(id);
}

// Both counts must be 0 here. The text's bytes stay in the pool until repack; only the entry is
// recycled.
void NetStringTable::freeEntry(U32 id) {
  Entry& e = mEntries[id];
  if (e.livePrev)
    mEntries[e.livePrev].liveNext = e.liveNext;
  else
    mFirstLive = e.liveNext;
  if (e.liveNext)
    mEntries[e.liveNext].livePrev = e.livePrev;
  // The bucket is not stored, so it is hashed again from the text. The entry has to leave its
  // chain before next becomes the free-list link.
  const U32 bucket = _StringTable::hashString(e.string) % HashTableSize;
  for (U32* walk = &mBuckets[bucket]; *walk; walk = &mEntries[*walk].next)
    if (*walk == id) {
      *walk = e.next;
      break;
    }
  e.next = mFirstFree;
  e.liveNext = e.livePrev = 0;
  mFirstFree = id;
}

const char* NetStringTable::lookupString(U32 id) const {
  if (!id || id >= mCapacity)
    return nullptr;
  const Entry& e = mEntries[id];
  // freeEntry leaves the string pointer in place, so the counts alone decide whether the text may
  // be handed out.
  return e.refCount || e.scriptRefCount ? e.string : nullptr;
}

void NetStringTable::expandString(U32 id, char* buffer, U32 size, U32 argc,
                                  const char** argv) const {
  if (!size)
    return;
  S32 n = dSprintf(buffer, size, "\x01%d ", S32(id));
  // Clamps the print result to a position inside the buffer: a negative one gives 0, one that did
  // not fit gives size - 1.
  U32 pos = n < 0 ? 0 : U32(n) < size ? U32(n) : size - 1;
  const char* text = lookupString(id);
  if (!text) {
    dSprintf(buffer + pos, size - pos, "<NULL>");
    buffer[size - 1] = 0;
    return;
  }
  while (*text && pos < size - 1) {
    // With id 7 holding "Hi %1" and argv[0] "Bob", the buffer gets byte 1 and then "7 Hi Bob". A
    // parameter that is null or beyond argc is dropped.
    if (text[0] == '%' && text[1] >= '1' && text[1] <= '9') {
      const U32 arg = U32(text[1] - '1');
      text += 2;
      if (arg >= argc || !argv[arg])
        continue;
      const char* a = argv[arg];
      // An argument that is itself an expanded tag adds only what follows its first space; a tag
      // without a space adds nothing.
      if (a[0] == 1) {
        a = dStrchr(a, ' ');
        if (!a)
          continue;
        a++;
      }
      while (*a && pos < size - 1)
        buffer[pos++] = *a++;
      continue;
    }
    // Any other percent sign is dropped and the character after it copied as it stands, so "50%%"
    // gives "50%". One at the very end stops the copy.
    if (text[0] == '%') {
      text++;
      if (!*text)
        break;
    }
    buffer[pos++] = *text++;
  }
  buffer[pos < size ? pos : size - 1] = 0;
  buffer[size - 1] = 0;
}

// Ids and counts stay the same, but pointers that lookupString returned earlier die with the old
// pool.
void NetStringTable::repack() {
  DataChunker* fresh = new DataChunker(PoolBlockSize);
  for (U32 walk = mFirstLive; walk; walk = mEntries[walk].liveNext) {
    const U32 len = dStrlen(mEntries[walk].string) + 1;
    char* copy = static_cast<char*>(fresh->alloc(S32(len)));
    dMemcpy(copy, mEntries[walk].string, len);
    mEntries[walk].string = copy;
  }
  delete mTextPool;
  mTextPool = fresh;
}


// ---- Handles -----------------------------------------------------------------------------------

StringHandle::StringHandle(U32 id) {
  // Only a live id is taken; otherwise the handle stays empty and its destructor releases nothing.
  if (id && gNetStringTable && gNetStringTable->lookupString(id)) {
    mId = id;
    gNetStringTable->incStringRef(id);
  }
}

StringHandle::StringHandle(const char* text) {
  // addString has already counted a reference, and the handle takes over that one.
  if (text && gNetStringTable)
    mId = gNetStringTable->addString(text);
}

StringHandle::StringHandle(const StringHandle& other) {
  mId = other.mId;
  if (mId && gNetStringTable)
    gNetStringTable->incStringRef(mId);
}

StringHandle::~StringHandle() {
  if (mId && gNetStringTable)
    gNetStringTable->removeString(mId, false);
}

StringHandle& StringHandle::operator=(const StringHandle& other) {
  if (this == &other)
    return *this;
  // The new reference is taken before the old one is dropped, so when both handles hold the same
  // id its count goes up and back.
  if (other.mId && gNetStringTable)
    gNetStringTable->incStringRef(other.mId);
  if (mId && gNetStringTable)
    gNetStringTable->removeString(mId, false);
  mId = other.mId;
  return *this;
}

const char* StringHandle::getString() const {
  return mId && gNetStringTable ? gNetStringTable->lookupString(mId) : nullptr;
}

// ---- The event announcing a mapping --------------------------------------------------------

class NetStringEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  NetStringEvent() : mIndex(0) {}
  NetStringEvent(U32 index, const StringHandle& string) : mString(string), mIndex(index) {}
  DECLARE_CONOBJECT(NetStringEvent);

  void pack(NetConnection*, BitStream* stream) override {
    stream->writeInt(S32(mIndex), ConnectionStringTable::EntryBitSize);
    const char* text = mString.getString();
    stream->writeString(text ? text : "", BitStream::MaxStringLength);
  }
  void unpack(NetConnection*, BitStream* stream) override {
    mIndex = U32(stream->readInt(ConnectionStringTable::EntryBitSize));
    char text[BitStream::StringBufferSize];
    stream->readString(text);
    // The text is added to the local table here, so mString holds a local id unrelated to the
    // sender's.
    mString = StringHandle(text);
  }
  void process(NetConnection* connection) override {
    const char* text = mString.getString();
    Con::printf("Mapping string: %s to index: %d", text ? text : "", S32(mIndex));
    connection->mapString(mIndex, mString);
  }
  void notifyDelivered(NetConnection* connection, bool madeIt) override {
    if (madeIt && !connection->isDeleted() && !connection->isRemoved())
      connection->confirmStringReceived(mString, mIndex);
  }

  StringHandle mString;
  U32 mIndex;
};

IMPLEMENT_CO_NETEVENT_V1(NetStringEvent);

// ---- Connection table -----------------------------------------------------------------------

ConnectionStringTable::ConnectionStringTable(NetConnection* owner) : mConnection(owner) {
  mLruHead.prevLru = nullptr;
  mLruTail.nextLru = nullptr;
  // The two sentinels bracket the list, so unlinking and appending need no null tests. Entries are
  // linked from 0 to 31, so the first new texts get indices 0, 1, 2 and so on.
  Entry* prev = &mLruHead;
  for (U32 i = 0; i < EntryCount; i++) {
    Entry& e = mEntries[i];
    e.index = i;
    e.nextInBucket = nullptr;
    e.peerHasIt = false;
    e.prevLru = prev;
    prev->nextLru = &e;
    prev = &e;
    mBuckets[i] = nullptr;
  }
  prev->nextLru = &mLruTail;
  mLruTail.prevLru = prev;
}

void ConnectionStringTable::unlinkLru(Entry* e) {
  e->prevLru->nextLru = e->nextLru;
  e->nextLru->prevLru = e->prevLru;
}

void ConnectionStringTable::pushMostRecent(Entry* e) {
  e->prevLru = mLruTail.prevLru;
  e->nextLru = &mLruTail;
  mLruTail.prevLru->nextLru = e;
  mLruTail.prevLru = e;
}

U32 ConnectionStringTable::checkString(const StringHandle& string, bool* peerHasIt) {
  // The bucket comes from the global id, not from the text: id 40 falls in bucket 8.
  const U32 bucket = string.getIndex() % EntryCount;
  for (Entry* walk = mBuckets[bucket]; walk; walk = walk->nextInBucket)
    if (walk->string == string) {
      unlinkLru(walk);
      pushMostRecent(walk);
      if (peerHasIt)
        *peerHasIt = walk->peerHasIt;
      return walk->index;
    }
  Entry* e = mLruHead.nextLru;
  unlinkLru(e);
  pushMostRecent(e);
  if (e->string.isValidString()) {
    // Must run before the string is replaced, since the old id selects the bucket to search.
    for (Entry** walk = &mBuckets[e->string.getIndex() % EntryCount]; *walk;
         walk = &(*walk)->nextInBucket)
      if (*walk == e) {
        *walk = e->nextInBucket;
        break;
      }
  }
  e->string = string;
  e->peerHasIt = false;
  e->nextInBucket = mBuckets[bucket];
  mBuckets[bucket] = e;
  // The event has its own handle, so the text outlives this entry's reuse while the event is under
  // way.
  mConnection->postNetEvent(new NetStringEvent(e->index, e->string));
  if (peerHasIt)
    *peerHasIt = false;
  return e->index;
}

// Neither changes the use order nor announces anything, so the text should have gone through
// checkString before.
U32 ConnectionStringTable::getNetSendId(const StringHandle& string) const {
  for (const Entry* walk = mBuckets[string.getIndex() % EntryCount]; walk;
       walk = walk->nextInBucket)
    if (walk->string == string)
      return walk->index;
  return 0;
}

void ConnectionStringTable::mapString(U32 index, const StringHandle& string) {
  if (index < EntryCount)
    mRemoteMap[index] = string;
}

StringHandle ConnectionStringTable::lookupString(U32 index) const {
  return index < EntryCount ? mRemoteMap[index] : StringHandle();
}

void ConnectionStringTable::confirmStringReceived(const StringHandle& string, U32 index) {
  // The slot may have passed to another text while the event was in flight; the comparison then
  // ignores the late acknowledgement.
  if (index < EntryCount && mEntries[index].string == string)
    mEntries[index].peerHasIt = true;
}

void ConnectionStringTable::writeDemoStartBlock(ResizeBitStream* stream) {
  // Slots go out in index order without their index, so readDemoStartBlock has to walk the same
  // count.
  for (U32 i = 0; i < EntryCount; i++) {
    const char* text = mRemoteMap[i].getString();
    if (stream->writeFlag(text != nullptr))
      stream->writeString(text, BitStream::MaxStringLength);
    stream->validate();
  }
}

void ConnectionStringTable::readDemoStartBlock(BitStream* stream) {
  for (U32 i = 0; i < EntryCount; i++) {
    if (stream->readFlag()) {
      char text[BitStream::StringBufferSize];
      stream->readString(text);
      mRemoteMap[i] = StringHandle(text);
    }
  }
}

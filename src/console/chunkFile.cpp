// Chunk classes, the chunk registry, and the chunk-file loader and writer.
#include "console/chunkFile.h"

#include "console/console.h"
#include "console/consoleConstructor.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/stringTable.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"

// Saves trees of chunk objects to a binary stream and builds them again on loading. After a magic
// number and version, each record holds a header length byte, a header and a body, followed by the
// records of its children, parent first. Saving recurses through the tree and reuses two shared
// buffers; loading keeps an explicit stack and a count of the bytes left.
// SimChunk::initChunkMappings must run before a load, since it fills the list that turns a
// record's code into a class. Codes without a class become UnknownChunk objects, which keep their
// bytes for the next save.
IMPLEMENT_CONOBJECT(SimChunk);
IMPLEMENT_CONOBJECT(TextChunk);
IMPLEMENT_CONOBJECT(UnknownChunk);

// Pairs of code and class, searched in order, so the first entry wins if two classes share a code.
// While it is empty, every lookup yields an UnknownChunk.
Vector<SimChunk::FourCCEntry> SimChunk::smFourCCList;

namespace {

// The shared record buffers (gChunkBuffer, gHeaderBuffer): made on first use, kept for the run.
// gChunkBuffer shrinks back to its working size after every save.
InfiniteBitStream& chunkBuffer() {
  // One stream serves all callers, so a second use overwrites the first: a body must be written
  // out before another chunk fills the buffer.
  static InfiniteBitStream stream;
  return stream;
}
InfiniteBitStream& headerBuffer() {
  static InfiniteBitStream stream;
  return stream;
}

// The four characters of a code, low byte first, terminated.
void fourCCChars(U32 fourCC, char out[5]) {
  for (U32 i = 0; i < 4; i++)
    out[i] = char((fourCC >> (8 * i)) & 0xFF);
  out[4] = 0;
}

// The bytes of the stream not yet read (0 when its size is unknown or passed).
U32 bytesLeft(Stream& stream) {
  const U32 size = stream.getStreamSize();
  const U32 pos = stream.getPosition();
  // The comparison keeps the unsigned subtraction from wrapping: size 100 at position 8 gives 92,
  // while position 120 gives 0.
  return size > pos ? size - pos : 0;
}

}  // namespace

// ---- SimChunk ---------------------------------------------------------------------------------

U32 SimChunk::makeFourCC(const char* code) {
  // Packs up to four characters, the first in the low byte: "TEXT" gives 0x54584554. A shorter
  // code leaves the upper bytes zero, and a null pointer gives 0.
  U32 value = 0;
  for (U32 i = 0; code && i < 4 && code[i]; i++)
    value |= U32(U8(code[i])) << (8 * i);
  return value;
}

U32 SimChunk::getFourCC() { return makeFourCC("SCHK"); }
U32 SimChunk::getChunkVersion() { return 1; }
// The base class has no body of its own, so a plain SimChunk serves as a container for children.
// Ignoring the body here cannot shift later records, because loadRecord has already taken it from
// the file.
void SimChunk::readChunk(BitStream&, U32, U32, U32, U32) {}
void SimChunk::writeChunk(BitStream&) {}

StringTableEntry SimChunk::getFourCCString() {
  char chars[5];
  fourCCChars(getFourCC(), chars);
  // The characters sit in a local array, so the string table's copy is returned, which outlives
  // this call.
  return StringTable->insert(chars, true);
}

void SimChunk::initChunkMappings() {
  Con::printf("Initializing chunk mappings...");
  // Starting from an empty list lets this run again without doubling the entries.
  smFourCCList.clear();
  AbstractClassRep* chunkRep = SimChunk::getStaticClassRep();
  for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass()) {
    // Only chunk classes can map; other classes are not instantiated for the question.
    if (!rep->isClass(chunkRep))
      continue;
    // The code comes from a virtual method, so an instance is needed to ask for it.
    ConsoleObject* obj = rep->create();
    if (!obj)
      continue;
    if (SimChunk* chunk = dynamic_cast<SimChunk*>(obj)) {
      Con::printf("   o '%s' maps to %s", chunk->getFourCCString(), chunk->getClassName());
      smFourCCList.push_back({chunk->getFourCC(), rep});
    }
    delete obj;  // never registered
  }
  // The extension is registered only if it does not already lead to this loader, so repeated calls
  // add nothing.
  if (ResourceManager &&
      ResourceManager->getCreateFunction("x.chunk") != ChunkFile::constructChunkFile)
    ResourceManager->registerExtension(".chunk", ChunkFile::constructChunkFile);
}

// Does not return null: a code that is not listed, or a class that fails to create a chunk, ends
// in an UnknownChunk. The caller owns the result, which is not registered yet.
SimChunk* SimChunk::createChunkFromFourCC(U32 fourCC) {
  for (const FourCCEntry& e : smFourCCList) {
    if (e.fourCC != fourCC)
      continue;
    if (SimChunk* chunk = dynamic_cast<SimChunk*>(e.classRep->create()))
      return chunk;
    break;
  }
  Con::warnf("SimChunk::createChunkFromFourCC - encountered unknown fourCC '%c%c%c%c'",
             int((fourCC >> 24) & 0xFF), int((fourCC >> 16) & 0xFF), int((fourCC >> 8) & 0xFF),
             int(fourCC & 0xFF));
  return new UnknownChunk;
}

// ---- TextChunk --------------------------------------------------------------------------------

TextChunk::TextChunk() : mText(StringTable->insert("")) {}

void TextChunk::initPersistFields() {
  Parent::initPersistFields();
  addField("textData", TypeString, Offset(mText, TextChunk));
}

U32 TextChunk::getFourCC() { return makeFourCC("TEXT"); }
U32 TextChunk::getChunkVersion() { return 2; }

void TextChunk::readChunk(BitStream& stream, U32 length, U32 version, U32, U32) {
  // Cleared first, so each early return below leaves an empty text rather than an old one.
  mText = StringTable->insert("");
  U32 count = 0;
  // Version 1 stores the length in one byte, version 2 in two 32-bit counts. loadRecord has
  // already turned versions above 2 into UnknownChunk.
  if (version == 1) {
    U8 len = 0;
    if (!stream.read(&len) || stream.getError())
      return;
    count = len;
  } else if (version == 2) {
    U32 outer = 0, inner = 0;
    stream.read(&outer);
    stream.read(&inner);
    if (stream.getError())
      return;
    // The smaller count is used when the two differ: 10 and 4 give 4.
    count = inner < outer ? inner : outer;
  } else {
    return;
  }
  // The body holds at most `length` bytes; a text is never read past it.
  const S32 avail = stream.getReadByteSize();
  const U32 left = avail > 0 ? U32(avail) : 0;
  // The counts have been consumed by now, so the bytes left are the tighter limit: a version 2
  // body of 13 bytes has 5 left after its two counts. Limiting the count before the allocation
  // also keeps count + 1 from wrapping.
  if (count > left)
    count = left;
  if (count > length)
    count = length;
  char* text = static_cast<char*>(dMalloc(count + 1));
  stream.read(count, text);
  // After a failed read the terminator goes at index 0, so a partly filled buffer becomes an empty
  // text.
  text[stream.getError() ? 0 : count] = 0;
  mText = StringTable->insert(text);
  dFree(text);
}

void TextChunk::writeChunk(BitStream& stream) {
  const U32 len = U32(dStrlen(mText));
  // The length goes in here and again through writeLongString, matching the two counts that
  // version 2 of readChunk expects.
  stream.write(len);
  stream.writeLongString(len, mText);
}

// ---- UnknownChunk -----------------------------------------------------------------------------

UnknownChunk::~UnknownChunk() {
  if (mData)
    dFree(mData);
}

U32 UnknownChunk::getFourCC() { return mChunkFourCC; }
// Returns the version that was read, so a saved record keeps it along with its code and body.
U32 UnknownChunk::getChunkVersion() { return mChunkVersion; }
StringTableEntry UnknownChunk::getFourCCString() {
  return StringTable->insert(mChunkFourCCString, true);
}

void UnknownChunk::readChunk(BitStream& stream, U32 length, U32 version, U32 checksum, U32 fourCC) {
  mChunkFourCC = fourCC;
  fourCCChars(fourCC, mChunkFourCCString);
  mChunkVersion = version;
  // Kept for information about the record read; saveInner computes its own checksum from the bytes
  // it writes.
  mChunkCRC = checksum;
  if (mData)
    dFree(mData);
  mData = nullptr;
  mDataLength = 0;
  if (length == 0)
    return;
  // The body is copied into memory this object owns, because loadRecord frees its buffer after
  // readChunk returns.
  mData = static_cast<U8*>(dMalloc(length));
  stream.read(length, mData);
  mDataLength = length;
}

void UnknownChunk::writeChunk(BitStream& stream) {
  if (mDataLength)
    stream.write(mDataLength, mData);
}

// ---- ChunkFile: saving ------------------------------------------------------------------------

bool ChunkFile::save(const char* fileName) {
  chunkBuffer().reset();
  FileStream file;
  if (!ResourceManager || !ResourceManager->openFileForWrite(file, fileName)) {
    Con::errorf("ChunkFile::save - cannot open '%s' for write.", fileName ? fileName : "");
    return false;
  }
  const bool ok = save(file);
  file.close();
  return ok;
}

bool ChunkFile::save(Stream& stream) {
  SimChunk* root = mRoot;
  // Checked before anything is written, so a file without a root leaves the stream untouched.
  if (!root)
    return false;
  chunkBuffer().reset();
  bool ok = stream.write(U32(FileMagic));
  ok = ok && stream.write(U32(FileVersion));
  ok = ok && saveInner(stream, root);
  chunkBuffer().reset();
  chunkBuffer().compact();
  headerBuffer().reset();
  return ok;
}

namespace {

// Writes one record's header length byte, header and body from the shared buffers.
bool writeRecord(Stream& stream, U32 version, U32 bodyLength, const char* code, U32 children,
                 U32 checksum) {
  InfiniteBitStream& header = headerBuffer();
  header.reset();
  // The order of these fields is the format: loadRecord reads version, body length, code, child
  // count and checksum in the same sequence.
  header.writeCussedU32(version);
  header.writeCussedU32(bodyLength);
  header.writeString(code, 4);
  header.writeCussedU32(children);
  header.write(checksum);
  const U32 headerLength = header.getPosition();  // at most 23 bytes
  bool ok = stream.write(U8(headerLength));
  ok = ok && stream.write(headerLength, header.getBuffer());
  if (bodyLength)
    ok = ok && stream.write(bodyLength, chunkBuffer().getBuffer());
  header.reset();
  chunkBuffer().reset();
  return ok;
}

}  // namespace

bool ChunkFile::saveInner(Stream& stream, SimChunk* chunk) {
  InfiniteBitStream& body = chunkBuffer();
  body.reset();
  chunk->writeChunk(body);
  const U32 length = body.getPosition();
  // Must be taken while the body is still in the shared buffer, since writeRecord resets it.
  const U32 checksum = calculateCRC(body.getBuffer(), S32(length), 0xFFFFFFFFu);
  if (!writeRecord(stream, chunk->getChunkVersion(), length, chunk->getFourCCString(),
                   chunk->size(), checksum))
    return false;
  // The parent's record is complete by now, so each recursive call may reuse the shared buffers.
  for (U32 i = 0; i < chunk->size(); i++) {
    SimObject* child = (*chunk)[i];
    if (SimChunk* sub = dynamic_cast<SimChunk*>(child)) {
      if (!saveInner(stream, sub))
        return false;
      continue;
    }
    Con::errorf("ChunkFile::saveInner - got unexpected class '%s' as child of object %d!",
                child->getClassName(), S32(chunk->getId()));
    // An empty record keeps the parent's child count true to the records that follow.
    chunkBuffer().reset();
    // The header above already counted this child. Without a record in its place, the loader would
    // take the next chunk in the file for it and misplace those that follow.
    if (!writeRecord(stream, 0, 0, "", 0, 0))
      return false;
  }
  return true;
}

// ---- ChunkFile: loading -----------------------------------------------------------------------

ResourceInstance* ChunkFile::constructChunkFile(Stream& stream) {
  ChunkFile* file = new ChunkFile;
  if (!file->load(stream)) {
    delete file;
    return nullptr;
  }
  return file;
}

// Reads one record without its children and returns a registered chunk, or null after logging an
// error. It lowers remaining by the bytes consumed and sets childCount for the caller, which must
// then read that many child records.
SimChunk* ChunkFile::loadRecord(Stream& stream, U32& remaining, U32& childCount) {
  U8 headerLength = 0;
  if (remaining < 1 || !stream.read(&headerLength)) {
    Con::errorf("ChunkFile::loadInner - the file ends before a chunk record.");
    return nullptr;
  }
  remaining--;
  // The length is a single byte, at most 255, so any header fits.
  U8 headerBytes[256];
  if (headerLength > remaining || !stream.read(headerLength, headerBytes)) {
    Con::errorf("ChunkFile::loadInner - a chunk header runs past the end of the file.");
    return nullptr;
  }
  remaining -= headerLength;

  BitStream header(headerBytes, headerLength);
  const U32 version = header.readCussedU32();
  const U32 length = header.readCussedU32();
  char code[BitStream::StringBufferSize];
  header.readString(code);
  childCount = header.readCussedU32();
  const U32 checksum = U32(header.readInt(32));
  if (header.getError()) {
    Con::errorf("ChunkFile::loadInner - a chunk header is truncated.");
    return nullptr;
  }
  // Each child record takes at least one byte, so a count beyond the bytes left is damage.
  if (length > remaining || childCount > remaining - length) {
    Con::errorf("ChunkFile::loadInner - a chunk claims %u body bytes and %u children; only %u "
                "bytes remain.",
                length, childCount, remaining);
    return nullptr;
  }

  const U32 fourCC = SimChunk::makeFourCC(code);
  SimChunk* chunk = SimChunk::createChunkFromFourCC(fourCC);
  // An UnknownChunk holds any version; a known class must support the one read.
  if (!dynamic_cast<UnknownChunk*>(chunk) && version > chunk->getChunkVersion()) {
    Con::warnf("ChunkFile::loadInner - found a '%s' chunk with version %d; highest supported "
               "version is %d. Treating as unknown chunk...",
               code, S32(version), S32(chunk->getChunkVersion()));
    delete chunk;
    // The replacement still receives the record's own version and code through readChunk below, so
    // saving it again keeps them.
    chunk = new UnknownChunk;
  }

  // The body buffer is exactly the body's size (checked against the file above) and freed after.
  U8* body = length ? static_cast<U8*>(dMalloc(length)) : nullptr;
  if (length && !stream.read(length, body)) {
    Con::errorf("ChunkFile::loadInner - a chunk body is truncated.");
    dFree(body);
    delete chunk;
    return nullptr;
  }
  remaining -= length;
  BitStream bodyStream(body, S32(length));
  // The stream points into a temporary buffer, so readChunk must copy whatever it wants to keep.
  chunk->readChunk(bodyStream, length, version, checksum, fourCC);
  if (body)
    dFree(body);

  // Registered only once its contents are read. Until then a plain delete disposes of the chunk;
  // afterwards load uses deleteObject.
  if (!chunk->registerObject()) {
    Con::errorf("ChunkFile::loadInner - could not register a '%s' chunk.", code);
    delete chunk;
    return nullptr;
  }
  return chunk;
}

bool ChunkFile::load(Stream& stream) {
  U32 magic = 0, version = 0;
  const bool headerRead = stream.read(&magic) && stream.read(&version);
  if (!headerRead || magic != FileMagic) {
    Con::errorf("ChunkFile::load - unexpected header value!");
    return false;
  }
  if (version > FileVersion) {
    Con::errorf("ChunkFile::load - encountered file header version from the future!");
    return false;
  }
  if (version < FileVersion) {
    Con::errorf("ChunkFile::load - encountered file header version from the past!");
    return false;
  }

  // Taken after magic and version, so it covers just the records. A stream that cannot report its
  // size gives 0, and the first loadRecord then fails.
  U32 remaining = bytesLeft(stream);
  U32 childCount = 0;
  SimChunk* root = loadRecord(stream, remaining, childCount);
  if (!root)
    return false;

  // Depth first without recursion: one frame per open chunk, children joined in file order.
  struct Frame {
    SimChunk* chunk;
    // Child records of this chunk still to be read from the stream.
    U32 childrenLeft;
  };
  Vector<Frame> open;
  open.push_back({root, childCount});
  while (!open.empty()) {
    // This reference points into the vector and must not be used after the push_back below, which
    // may move the frames.
    Frame& top = open.last();
    // A finished chunk gives way to its parent. For a root with children A and B, where A has a
    // child C, the file order is root, A, C, B.
    if (top.childrenLeft == 0) {
      open.pop_back();
      continue;
    }
    top.childrenLeft--;
    SimChunk* parent = top.chunk;
    // Tested before the child is read: with a limit of 3, a root, child and grandchild load, but a
    // further level is refused.
    if (open.size() >= MaxNestingDepth) {
      Con::errorf("ChunkFile::loadInner - chunks are nested deeper than %d levels.",
                  S32(MaxNestingDepth));
      root->deleteObject();
      return false;
    }
    SimChunk* child = loadRecord(stream, remaining, childCount);
    if (!child) {
      // Every chunk made so far is in the root's tree.
      root->deleteObject();
      return false;
    }
    // Joined to its parent before the next read, so that a later failure can remove the whole tree
    // through the root.
    parent->addObject(child);
    open.push_back({child, childCount});
  }

  // Reached only when the whole tree has loaded, so a failed load never sets a root.
  setRoot(root);
  if (SimGroup* group = Sim::getChunkFileGroup())
    group->addObject(root);
  return true;
}

SimGroup* Sim::getChunkFileGroup() { return Sim::gChunkFileGroup; }

// ---- Script functions -------------------------------------------------------------------------

ConsoleFunction(saveChunkFile, bool, 3, 3, "") {
  SimChunk* root = nullptr;
  if (!Sim::findObject(argv[1], root)) {
    Con::errorf("writeChunkFile - Unable to locate root chunk '%s'", argv[1]);
    return false;
  }
  ChunkFile* file = new ChunkFile;
  file->setRoot(root);
  const bool saved = file->save(argv[2]);
  delete file;
  if (!saved) {
    Con::errorf("writeChunkFile - Failed to save '%s' to '%s'", argv[1], argv[2]);
    return false;
  }
  return true;
}

ConsoleFunction(loadChunkFile, S32, 2, 2, "") {
  Resource<ChunkFile> file;
  // Without a resource manager the handle stays empty and takes the same error path as a failed
  // load, returning 0.
  if (ResourceManager)
    file = ResourceManager->load(argv[1]);
  if (!file) {
    Con::errorf("loadChunkFile - failed to open '%s'", argv[1]);
    return 0;
  }
  SimChunk* root = file->getRoot();
  return root ? S32(root->getId()) : 0;
}

// Demo recording and playback of a game connection: the game's part of the start block, the move
// blocks and the script methods (gameConnection.h has the layouts). The connection layer owns the
// file (src/net/demoRecord.cpp).
//
// Reading trusts nothing: the move count is checked against the bits left before a move is read,
// names and values are read into bounded buffers, only "demo" fields are made, and a saved
// control or camera ghost index must name a shape object, else the start block fails and the
// playback does not start.
#include <string.h>

#include "console/console.h"
#include "console/simEvents.h"
#include "console/simFieldDictionary.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "game/gameConnectionEvents.h"
#include "game/sceneLightingHooks.h"
#include "platform/platform.h"

namespace {

// The 1024 ids from 3 to 1026 are the ones a datablock event can carry: it sends id - 3 in ten
// bits, and 1026 - 3 = 1023 is the largest value that fits.
constexpr U32 kFirstDataBlockId = 3;
constexpr U32 kLastDataBlockId = 1026;
constexpr U32 kMinMoveBits = 28;  // a move without rotation
constexpr U32 kDemoPrefixLength = 4;
constexpr S32 kNoGhost = -1;

void putU32(U8* out, U32 v) {
  out[0] = U8(v >> 24);
  out[1] = U8(v >> 16);
  out[2] = U8(v >> 8);
  out[3] = U8(v);
}

U32 getU32(const U8* in) {
  return U32(in[0]) << 24 | U32(in[1]) << 16 | U32(in[2]) << 8 | U32(in[3]);
}

// The float travels as its bit pattern through putU32, so its byte order in the file does not
// depend on the machine and getF32 restores the same bits.
void putF32(U8* out, F32 v) {
  U32 bits;
  memcpy(&bits, &v, sizeof(bits));
  putU32(out, bits);
}

F32 getF32(const U8* in) {
  const U32 bits = getU32(in);
  F32 v;
  memcpy(&v, &bits, sizeof(v));
  return v;
}

// Bits a stream over whole bytes has left to read.
U32 bitsLeft(BitStream* stream) {
  // The second term counts the unread bits of a partly read byte: at bit position 13, 13 & 7 is 5
  // and 3 bits remain. The outer & 7 turns the 8 of an aligned position into 0.
  const S64 left = S64(stream->getReadByteSize()) * 8 + ((8 - (stream->getBitPosition() & 7)) & 7);
  return left > 0 ? U32(left) : 0;
}

// Case is ignored here, but the reader always puts back a lower-case prefix: a field "DemoTeam" is
// stored as "Team" and returns as "demoTeam".
bool isDemoField(const char* name) {
  return dStrlen(name) >= kDemoPrefixLength && !dStrnicmp(name, "demo", kDemoPrefixLength);
}

}  // namespace

// ---- Move blocks -------------------------------------------------------------------------------

void GameConnection::encodeDemoMove(const Move& move, U8 out[DemoMoveBlockSize]) {
  // The offsets must stay in step with decodeDemoMove. Signed values keep their bits through the
  // cast: -1 is stored as four 0xFF bytes and decodes to -1 again.
  putU32(out + 0, U32(move.px));
  putU32(out + 4, U32(move.py));
  putU32(out + 8, U32(move.pz));
  putU32(out + 12, move.pyaw);
  putU32(out + 16, move.ppitch);
  putU32(out + 20, move.proll);
  putF32(out + 24, move.x);
  putF32(out + 28, move.y);
  putF32(out + 32, move.z);
  putF32(out + 36, move.yaw);
  putF32(out + 40, move.pitch);
  putF32(out + 44, move.roll);
  putU32(out + 48, move.id);
  putU32(out + 52, move.sendCount);
  out[56] = move.freeLook ? 1 : 0;
  // Six triggers fill bytes 57 to 62. A larger Move::MaxTriggerKeys would run into the pad byte
  // and then past the block, so it needs a new layout and block size.
  for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
    out[57 + i] = move.trigger[i] ? 1 : 0;
  out[63] = 0;
}

void GameConnection::decodeDemoMove(const U8 in[DemoMoveBlockSize], Move* move) {
  move->px = S32(getU32(in + 0));
  move->py = S32(getU32(in + 4));
  move->pz = S32(getU32(in + 8));
  move->pyaw = getU32(in + 12);
  move->ppitch = getU32(in + 16);
  move->proll = getU32(in + 20);
  move->x = getF32(in + 24);
  move->y = getF32(in + 28);
  move->z = getF32(in + 32);
  move->yaw = getF32(in + 36);
  move->pitch = getF32(in + 40);
  move->roll = getF32(in + 44);
  move->id = getU32(in + 48);
  move->sendCount = getU32(in + 52);
  move->freeLook = in[56] != 0;
  for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
    move->trigger[i] = in[57 + i] != 0;
}

void GameConnection::handleRecordedBlock(U32 type, U32 size, void* data) {
  if (type != DemoMoveBlock) {
    Parent::handleRecordedBlock(type, size, data);
    return;
  }
  // Set before the size check, so a move block of the wrong size still counts as the tick's move
  // step when takeDemoMoveHandled reads and clears the flag.
  mDemoMoveHandled = true;
  // decodeDemoMove reads 64 bytes without looking at a length, so this check must come before it.
  if (size != DemoMoveBlockSize)
    return;  // not a move this build wrote: nothing to run
  Move move;
  decodeDemoMove(static_cast<const U8*>(data), &move);
  pushMove(move);
  // A recording running during playback gets the block's original bytes, not a re-encoded move.
  if (isRecording())
    recordBlock(DemoMoveBlock, size, data);
}

void GameConnection::demoPlaybackComplete() {
  static const char* argv[] = {"demoPlaybackComplete"};
  // Addressed to the root group, so delivery of the callback does not depend on this connection
  // still existing.
  Sim::postEvent(Sim::getRootGroup(), new SimConsoleEvent(1, argv, false), Sim::getCurrentTime());
  Parent::demoPlaybackComplete();
}

// ---- Start block -------------------------------------------------------------------------------

void GameConnection::writeDemoStartBlock(ResizeBitStream* stream) {
  for (U32 id = kFirstDataBlockId; id <= kLastDataBlockId; id++) {
    SimDataBlock* block = dynamic_cast<SimDataBlock*>(Sim::findObject(id));
    if (!block)
      continue;
    // This flag only says that another entry follows. The event packs its own flag after it, which
    // is clear when the block's modified key is not above the connection's.
    stream->writeFlag(true);
    SimDataBlockEvent event(block, 0, 0, 0);
    event.pack(this, stream);
    stream->validate();
  }
  stream->writeFlag(false);

  stream->write(U8(mFirstPerson ? 1 : 0));
  stream->write(mCameraPos);
  stream->write(mCameraSpeed);
  stream->write(mLastMoveAck);
  stream->write(mLastClientMove);
  stream->write(mFirstMoveIndex);
  stream->writeString(Con::getVariable("$Client::MissionFile"));
  stream->write(U32(mMoveList.size()));
  for (U32 i = 0; i < mMoveList.size(); i++)
    mMoveList[i].pack(stream);
  stream->validate();

  for (SimFieldDictionaryIterator it(getFieldDictionary()); *it; ++it) {
    const SimFieldDictionary::Entry* entry = *it;
    if (!isDemoField(entry->slotName))
      continue;
    stream->writeFlag(true);
    stream->writeString(entry->slotName + kDemoPrefixLength);
    stream->writeString(entry->value);
    stream->validate();
  }
  stream->writeFlag(false);

  // The connection layer's block has to precede the two object indices, because the reader
  // resolves them as ghosts right after reading it.
  Parent::writeDemoStartBlock(stream);
  stream->validate();

  const S32 control = mControlObject ? getGhostIndex(mControlObject) : kNoGhost;
  stream->write(control);
  if (control != kNoGhost)
    mControlObject->writePacketData(this, stream);
  stream->validate();
  // A camera that is also the control object repeats the index without a second state: control 12
  // and camera 12 write 12, the state, then 12.
  S32 camera = mCameraObject ? getGhostIndex(mCameraObject) : kNoGhost;
  if (mCameraObject && mCameraObject == mControlObject)
    camera = control;
  stream->write(camera);
  if (camera != kNoGhost && camera != control)
    mCameraObject->writePacketData(this, stream);
  stream->validate();

  mLastClientChecksumReset = Platform::getVirtualMilliseconds();
}

bool GameConnection::readDemoStartBlock(BitStream* stream) {
  // The buffer is shared by all connections. A message left from earlier use would make the checks
  // below reject a good start block.
  mErrorBuffer[0] = 0;
  while (stream->readFlag()) {
    if (stream->getError())
      return false;
    SimDataBlockEvent* event = new SimDataBlockEvent;
    event->unpack(this, stream);
    if (mErrorBuffer[0] || stream->getError()) {
      delete event;
      return false;
    }
    // Run directly instead of through the event queue, so the datablocks are registered before
    // anything later in the start block needs them.
    event->process(this);
    delete event;
    if (mErrorBuffer[0])
      return false;
  }
  // A block that fails to preload stays at the head of the queue, so the error check inside is
  // what ends the loop in that case. Passing false asks for no downloads.
  while (getPendingPreloadCount()) {
    preloadNextDataBlock(false);
    if (mErrorBuffer[0])
      return false;
  }

  U8 firstPerson = 0;
  if (stream->read(&firstPerson))
    mFirstPerson = firstPerson != 0;
  stream->read(&mCameraPos);
  stream->read(&mCameraSpeed);
  stream->read(&mLastMoveAck);
  stream->read(&mLastClientMove);
  stream->read(&mFirstMoveIndex);
  char text[BitStream::StringBufferSize];
  stream->readString(text);
  Con::setVariable("$Client::MissionFile", text);

  U32 count = 0;
  stream->read(&count);
  // The product is taken in 64 bits because a huge count would wrap in 32. For example, 200 moves
  // need at least 5600 bits, so with 699 bytes (5592 bits) left the block is rejected.
  if (stream->getError() || U64(count) * kMinMoveBits > bitsLeft(stream))
    return false;
  mMoveList.clear();
  for (U32 i = 0; i < count; i++) {
    Move move;
    move.unpack(stream);
    pushMove(move);
  }

  while (stream->readFlag()) {
    if (stream->getError())
      return false;
    // The prefix is already in place and the string is read behind it, so whatever name the file
    // holds, the field made starts with "demo".
    char name[kDemoPrefixLength + BitStream::StringBufferSize] = "demo";
    stream->readString(name + kDemoPrefixLength);
    stream->readString(text);
    setDataField(StringTable->insert(name), nullptr, text);
  }
  if (stream->getError())
    return false;

  if (!Parent::readDemoStartBlock(stream))
    return false;

  S32 control = kNoGhost;
  stream->read(&control);
  if (control != kNoGhost) {
    ShapeBase* obj = dynamic_cast<ShapeBase*>(resolveGhost(control));
    if (!obj)
      return false;
    setControlObject(obj);
    obj->readPacketData(this, stream);
  }
  S32 camera = kNoGhost;
  stream->read(&camera);
  // Equal indices mean no second state follows, so reading one here would misalign the stream. The
  // camera object is then left unset, and getCameraObject falls back to the control object.
  if (camera != kNoGhost && camera != control) {
    ShapeBase* obj = dynamic_cast<ShapeBase*>(resolveGhost(camera));
    if (!obj)
      return false;
    setCameraObject(obj);
    obj->readPacketData(this, stream);
  }
  return !stream->getError() && !mErrorBuffer[0];
}

// ---- Playback ----------------------------------------------------------------------------------

bool GameConnection::playDemo(const char* fileName) {
  char path[1024];
  Con::expandScriptFilename(path, sizeof(path), fileName);
  onConnectionEstablished(true);
  setEstablished();
  // False also covers a start block that readDemoStartBlock refused, although the message speaks
  // only of opening the file.
  if (!replayDemoRecord(path)) {
    Con::printf("Unable to open demo file %s.", path);
    // The connection deletes itself here, so no member may be touched afterwards and a caller that
    // gets false must drop its pointer.
    deleteObject();
    return false;
  }
  // The demo's mission is relit (or read from its cache) before playback draws it.
  SceneLightingHooks::lightScene(nullptr, 0);
  return true;
}

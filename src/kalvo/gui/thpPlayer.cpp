// The movie player's life cycle: init, open (header and components, checked against the file),
// the working memory, prepare (threads started, first frame decoded), play, pause, stop, close,
// and the queue wrappers the threads and callbacks share.
#include "kalvo/gui/thpPlayer.h"

#include <math.h>
#include <string.h>

#include "console/console.h"
#include "kalvo/gui/thpPlayer_local.h"
#include "platform/dvdVerify.h"
#include "platform/memory.h"
#include "sdk/ai/ai.h"
#include "sdk/host/host.h"
#include "sdk/thp/thp.h"
#include "sdk/vi/vi.h"
#include "sound/audio.h"

namespace thp {

// Keeps the one movie's state in a global record that the main thread, the decoder threads and the
// retrace and audio callbacks share. Opening fills the record from the file, setting the buffer
// carves one caller-owned block into regions, and preparing starts threads that pass pointers to
// those regions through message queues. Playing and pausing only change state fields, which the
// callbacks act on at their next call. Fields that the callbacks also use are changed with
// interrupts disabled once those callbacks can run.
Player ActivePlayer;
bool Initialized = false;
S32 AudioSystem = 0;
// Saved when Prepare installs PlayControl, which calls it first at each retrace; Stop puts it
// back.
VIRetraceCallback OldVIPostCallback = nullptr;
bool First = false;

OSMessageQueue FreeReadBufferQueue, ReadedBufferQueue, ReadedBufferQueue2;
OSMessageQueue FreeTextureSetQueue, DecodedTextureSetQueue, UsedTextureSetQueue;
OSMessageQueue FreeAudioBufferQueue, DecodedAudioBufferQueue;
OSMessageQueue PrepareReadyQueue;

namespace {

// One slot per texture set, so the non-blocking push from the retrace callback finds room as long
// as each set is queued at most once.
OSMessage UsedTextureSetMessage[kTextureSets];
OSMessage PrepareReadyMessage[1];
// Header reads: 64 bytes, 32-byte aligned for the disc.
alignas(32) U8 WorkBuffer[64];
bool sExitHookAdded = false;

// The movie plays on the sound layer's volume channel 1.
F32 channelGain() {
  F32 g = alxGetChannelVolumeOf(1);
  return g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
}

// The offset is passed on as a signed 32-bit value, so callers must keep it at or below
// 0x7fffffff.
bool readVerified(U32 offset, U32 length, void* into) {
  return dvdReadVerifyStatus(&ActivePlayer.fileInfo, into, (S32)length, (S32)offset) >= 0;
}

// The working memory's regions, each rounded up to 32 bytes.
U64 needMemory(const Player& p) {
  // THPPlayerSetBuffer walks the same regions with the same rounding; change both together. A
  // 640x480 movie takes 307200 bytes for Y and 76800 each for U and V, so 460800 per texture set.
  const U64 w = p.videoInfo.xSize, h = p.videoInfo.ySize;
  U64 need = p.onMemory ? roundUp32(p.header.movieDataSize)
                        : (U64)kReadBuffers * roundUp32(p.header.bufSize);
  need += kTextureSets * (roundUp32((U32)(w * h)) + 2 * (U64)roundUp32((U32)(w * h / 4)));
  // Four bytes hold one stereo pair of 16-bit samples. The 32-bit product stays in range because
  // headerFitsFile caps audioMaxSamples before calling here.
  if (p.audioExist)
    need += kAudioBuffers * (U64)roundUp32(p.header.audioMaxSamples * 4);
  return need + THP_WORK_SIZE;
}

// 640 and 480 pass, 360 does not (22.5 blocks of 16). Sides in multiples of 16 also make the
// quarter-size U and V planes exact.
bool goodSide(U32 v) { return v >= 16 && v <= 1024 && v % 16 == 0; }

// A header the rest of the player can trust: every size it later reads, allocates or walks by
// fits the file.
bool headerFitsFile(const Player& p, U32 length) {
  const Header& h = p.header;
  const U32 n = p.compInfo.numComponents;
  if (n == 0 || h.numFrames == 0)
    return false;
  // Open zeroes videoInfo before reading the components, so a movie without a video component has
  // sides of 0 and is refused here.
  if (!goodSide(p.videoInfo.xSize) || !goodSide(p.videoInfo.ySize))
    return false;
  // A frame starts with two words and one size per component: 8 + 4 * 2 = 16 bytes for video with
  // sound.
  if (h.bufSize > length || h.bufSize < 8 + 4 * n)
    return false;
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(h.frameRate > 0.0f && h.frameRate <= 120.0f))
    return false;
  if (h.firstFrameSize > h.bufSize || h.firstFrameSize < 8 + 4 * n)
    return false;
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (h.movieDataOffsets >= length || h.movieDataSize > length - h.movieDataOffsets)
    return false;
  // An offset of 0 means the file has no table; it is accepted, but Prepare can then start only at
  // frame 0.
  if (h.offsetDataOffsets && (U64)h.offsetDataOffsets + 4ull * h.numFrames > length)
    return false;
  if (p.audioExist && h.audioMaxSamples > kOutputRate)
    return false;
  // THPPlayerCalcNeedMemory returns the total as 32 bits, so a larger one would be cut short.
  return needMemory(p) <= 0xFFFFFFFFull;
}

void parseHeader(Header& h, const U8* b) {
  memcpy(h.magic, b, 4);
  h.version = be32(b + 4);
  h.bufSize = be32(b + 8);
  h.audioMaxSamples = be32(b + 12);
  // The rate is put into host byte order as an integer first, then its bits are copied into the
  // float.
  const U32 rate = be32(b + 16);
  memcpy(&h.frameRate, &rate, 4);
  h.numFrames = be32(b + 20);
  h.firstFrameSize = be32(b + 24);
  h.movieDataSize = be32(b + 28);
  h.compInfoDataOffsets = be32(b + 32);
  h.offsetDataOffsets = be32(b + 36);
  h.movieDataOffsets = be32(b + 40);
  h.finalFrameDataOffsets = be32(b + 44);
}

// One 32-byte read covers the 20-byte table. The kinds are copied out of WorkBuffer before the
// loop reuses it for each record.
bool readComponents(Player& p) {
  if (!readVerified(p.header.compInfoDataOffsets, 32, WorkBuffer))
    return false;
  p.compInfo.numComponents = be32(WorkBuffer);
  // This bound also keeps the loop's index inside frameComp.
  if (p.compInfo.numComponents > kMaxComponents)
    return false;
  memcpy(p.compInfo.frameComp, WorkBuffer + 4, kMaxComponents);
  p.audioExist = 0;
  // The records follow the 4-byte count and 16 kind bytes. With the table at 48, a video record
  // sits at 68 and an audio record after it at 80.
  U64 offset = (U64)p.header.compInfoDataOffsets + 20;
  for (U32 i = 0; i < p.compInfo.numComponents; ++i) {
    const U8 kind = p.compInfo.frameComp[i];
    if (kind != kVideoComponent && kind != kAudioComponent)
      return false;
    if (offset > 0x7fffffffu || !readVerified((U32)offset, 32, WorkBuffer))
      return false;
    if (kind == kVideoComponent) {
      p.videoInfo = {be32(WorkBuffer), be32(WorkBuffer + 4), be32(WorkBuffer + 8)};
      offset += 12;
    } else {
      p.audioInfo = {be32(WorkBuffer), be32(WorkBuffer + 4), be32(WorkBuffer + 8),
                     be32(WorkBuffer + 12)};
      p.audioExist = 1;
      offset += 16;
    }
  }
  return true;
}

// Hands every buffer to its free queue, so it must run once per Prepare, before the threads start.
// Resetting PrepareReadyQueue also discards any answer left from an earlier Prepare.
void InitAllMessageQueue() {
  Player& p = ActivePlayer;
  if (!p.onMemory)
    for (U32 i = 0; i < kReadBuffers; ++i)
      PushFreeReadBuffer(&p.readBuffer[i]);
  for (U32 i = 0; i < kTextureSets; ++i)
    PushFreeTextureSet(&p.textureSet[i]);
  if (p.audioExist)
    for (U32 i = 0; i < kAudioBuffers; ++i)
      PushFreeAudioBuffer(&p.audioBuffer[i]);
  OSInitMessageQueue(&PrepareReadyQueue, PrepareReadyMessage, 1);
}

// Uses the same conditions as Prepare did when creating the threads. They cannot change in
// between, because Open and Close both refuse while a movie is prepared.
void cancelThreads() {
  Player& p = ActivePlayer;
  if (!p.onMemory)
    ReadThreadCancel();
  VideoDecodeThreadCancel();
  if (p.audioExist)
    AudioDecodeThreadCancel();
}

// At exit (before static destructors): no thread or callback of the player may run on.
void playerAtExit() {
  if (ActivePlayer.open && ActivePlayer.state != 0)
    THPPlayerStop();
  if (Initialized)
    THPPlayerQuit();
}

}  // namespace

bool frameSizeFits(U32 size) {
  const Player& p = ActivePlayer;
  return size >= 8 + 4 * p.compInfo.numComponents && size <= p.header.bufSize;
}

// Walks the component sizes to prove that later reads stay inside the frame. With two components
// the data starts at 16; a 1000-byte picture puts the sound at 1016, and track 1 with 200-byte
// blocks is checked at 1216 and must end by 1416.
bool checkFrame(const U8* frame, U32 size) {
  const Player& p = ActivePlayer;
  const U32 n = p.compInfo.numComponents;
  // Must come first: it guarantees that the size words read in the loop lie inside the frame.
  if (!frameSizeFits(size))
    return false;
  // 64 bits, so that large sizes from the file cannot wrap the sum past the comparisons.
  U64 offset = 8 + 4 * n;
  for (U32 i = 0; i < n; ++i) {
    const U32 compSize = be32(frame + 8 + 4 * i);
    if (p.compInfo.frameComp[i] == kAudioComponent) {
      // One block per track, each of the component's size; the played one must decode into an
      // audio buffer.
      const U64 end = offset + (U64)compSize * ((U64)p.curAudioTrack + 1);
      if (end > size)
        return false;
      const S32 pairs =
          THPAudioCheckBlock(frame + offset + (U64)compSize * p.curAudioTrack, compSize);
      if (pairs < 0 || (U32)pairs > p.header.audioMaxSamples)
        return false;
    }
    offset += compSize;
    if (offset > size)
      return false;
  }
  return true;
}

// Does no bounds checks, so the frame must have passed checkFrame and comp must be below the
// component count. For sound it gives the first track's block and the size of one block; a caller
// wanting another track steps on from there.
const U8* componentData(const U8* frame, U32 comp, U32* size) {
  const U32 n = ActivePlayer.compInfo.numComponents;
  U32 offset = 8 + 4 * n;
  for (U32 i = 0; i < comp; ++i)
    offset += be32(frame + 8 + 4 * i);
  *size = be32(frame + 8 + 4 * comp);
  return frame + offset;
}

// ---- Queue wrappers ----------------------------------------------------------------------------

void PushFreeReadBuffer(ReadBuffer* b) { OSSendMessage(&FreeReadBufferQueue, b, OS_MESSAGE_BLOCK); }
ReadBuffer* PopFreeReadBuffer() {
  OSMessage m;
  OSReceiveMessage(&FreeReadBufferQueue, &m, OS_MESSAGE_BLOCK);
  return static_cast<ReadBuffer*>(m);
}
void PushReadedBuffer(ReadBuffer* b) { OSSendMessage(&ReadedBufferQueue, b, OS_MESSAGE_BLOCK); }
ReadBuffer* PopReadedBuffer() {
  OSMessage m;
  OSReceiveMessage(&ReadedBufferQueue, &m, OS_MESSAGE_BLOCK);
  return static_cast<ReadBuffer*>(m);
}
void PushReadedBuffer2(ReadBuffer* b) { OSSendMessage(&ReadedBufferQueue2, b, OS_MESSAGE_BLOCK); }
ReadBuffer* PopReadedBuffer2() {
  OSMessage m;
  OSReceiveMessage(&ReadedBufferQueue2, &m, OS_MESSAGE_BLOCK);
  return static_cast<ReadBuffer*>(m);
}
TextureSet* PopFreeTextureSet() {
  OSMessage m;
  OSReceiveMessage(&FreeTextureSetQueue, &m, OS_MESSAGE_BLOCK);
  return static_cast<TextureSet*>(m);
}
// Does not wait, and the result is ignored: a full queue would lose the set for good, so the queue
// needs a slot for each one.
void PushFreeTextureSet(TextureSet* t) { OSSendMessage(&FreeTextureSetQueue, t, OS_MESSAGE_NOBLOCK); }
void PushDecodedTextureSet(TextureSet* t) {
  OSSendMessage(&DecodedTextureSetQueue, t, OS_MESSAGE_BLOCK);
}
// The retrace callback passes the non-blocking flag and gets null when nothing is decoded;
// stepping while paused runs on the main thread and may wait.
TextureSet* PopDecodedTextureSet(S32 flags) {
  OSMessage m;
  return OSReceiveMessage(&DecodedTextureSetQueue, &m, flags) ? static_cast<TextureSet*>(m) : nullptr;
}
void PushUsedTextureSet(TextureSet* t) { OSSendMessage(&UsedTextureSetQueue, t, OS_MESSAGE_NOBLOCK); }
TextureSet* PopUsedTextureSet() {
  OSMessage m;
  return OSReceiveMessage(&UsedTextureSetQueue, &m, OS_MESSAGE_NOBLOCK) ? static_cast<TextureSet*>(m)
                                                                        : nullptr;
}
AudioBuffer* PopFreeAudioBuffer() {
  OSMessage m;
  OSReceiveMessage(&FreeAudioBufferQueue, &m, OS_MESSAGE_BLOCK);
  return static_cast<AudioBuffer*>(m);
}
// MixAudio calls this from the audio DMA callback, which must not wait for a free slot.
void PushFreeAudioBuffer(AudioBuffer* a) { OSSendMessage(&FreeAudioBufferQueue, a, OS_MESSAGE_NOBLOCK); }
void PushDecodedAudioBuffer(AudioBuffer* a) {
  OSSendMessage(&DecodedAudioBufferQueue, a, OS_MESSAGE_BLOCK);
}
AudioBuffer* PopDecodedAudioBuffer(S32 flags) {
  OSMessage m;
  return OSReceiveMessage(&DecodedAudioBufferQueue, &m, flags) ? static_cast<AudioBuffer*>(m)
                                                               : nullptr;
}
// The result travels as the message pointer itself, null for failure, so there is nothing to
// allocate or free.
void PrepareReady(bool ok) {
  OSSendMessage(&PrepareReadyQueue, reinterpret_cast<OSMessage>((uintptr_t)(ok ? 1 : 0)),
                OS_MESSAGE_BLOCK);
}
bool WaitUntilPrepare() {
  OSMessage m;
  OSReceiveMessage(&PrepareReadyQueue, &m, OS_MESSAGE_BLOCK);
  return m != nullptr;
}

}  // namespace thp

using namespace thp;

bool THPPlayerInit(S32 audioSystem) {
  // Clears the whole record without stopping anything, so a movie must be stopped and closed
  // before this is called again.
  memset(&ActivePlayer, 0, sizeof ActivePlayer);
  ActivePlayer.soundMode = 1;
  LCEnable();
  OSInitMessageQueue(&UsedTextureSetQueue, UsedTextureSetMessage, kTextureSets);
  if (!THPInit())
    return false;
  // Allocated on the first call only; a later Init reuses both halves.
  if (!SoundBuffer[0]) {
    // Two halves of one 96-pair period, where the DMA plays from (arena memory).
    S16* both = static_cast<S16*>(wiiAllocDeviceMem2(2 * kMixBytes));
    SoundBuffer[0] = both;
    SoundBuffer[1] = both + 2 * kMixPairs;
  }
  // The audio callback may fire as soon as it is registered, so the indexes, pointers and
  // OldAIDCallback are all set before interrupts return.
  BOOL level = OSDisableInterrupts();
  AudioSystem = audioSystem;
  SoundBufferIndex = 0;
  LastAudioBuffer = nullptr;
  CurAudioBuffer = nullptr;
  AIDCallback previous = AIRegisterDMACallback(THPAudioMixCallback);
  if (previous != THPAudioMixCallback)  // initialised again: keep the callback it chains to
    OldAIDCallback = previous;
  // Outside mode 0 the callback depends on an earlier one to program the DMA whose address it
  // reads back as its source, so without one the registration is undone.
  if (!OldAIDCallback && audioSystem != 0) {
    AIRegisterDMACallback(nullptr);
    OSRestoreInterrupts(level);
    return false;
  }
  OSRestoreInterrupts(level);
  if (audioSystem == 0) {
    // Both halves start silent and are flushed because the DMA reads memory, not the cache. From
    // here each callback flips to the other half.
    memset(SoundBuffer[0], 0, 2 * kMixBytes);
    DCFlushRange(SoundBuffer[0], 2 * kMixBytes);
    AIInitDMA(OSCachedToPhysical(SoundBuffer[SoundBufferIndex]), kMixBytes);
    AIStartDMA();
  }
  if (!sExitHookAdded) {
    sExitHookAdded = true;
    hostAddExitHook(playerAtExit);
  }
  Initialized = true;
  return true;
}

void THPPlayerQuit() {
  LCDisable();
  BOOL level = OSDisableInterrupts();
  if (OldAIDCallback)
    AIRegisterDMACallback(OldAIDCallback);
  OSRestoreInterrupts(level);
  Initialized = false;
}

bool THPPlayerOpen(const char* path, S32 onMemory) {
  Player& p = ActivePlayer;
  if (!Initialized || p.open)
    return false;
  // The header and components are read into a copy first, so a refused file leaves the record as
  // it was; the disc file is opened in the record itself (the drive knows a file by its record).
  static Player next;
  // Starting from a copy keeps settings that outlive a movie, such as the sound mode; the two info
  // records are cleared so nothing of the previous movie shows through.
  next = p;
  next.videoInfo = {};
  next.audioInfo = {};
  if (!path || !DVDOpen(path, &p.fileInfo)) {
    Con::warnf("THPPlayerOpen: %s cannot be opened", path ? path : "");
    return false;
  }
  // A refused file is named once, with the first check it fails.
  const char* refused = nullptr;
  if (!readVerified(0, 64, WorkBuffer)) {
    refused = "its header cannot be read";
  } else {
    parseHeader(next.header, WorkBuffer);
    if (memcmp(next.header.magic, "THP\0", 4) != 0 || next.header.version != kVersion)
      refused = "not a movie of version 1.1";
  }
  // Set before headerFitsFile, whose memory total depends on whether the whole movie is held in
  // memory.
  next.onMemory = onMemory != 0;
  if (!refused && !readComponents(next))
    refused = "a bad component table";
  if (!refused && !headerFitsFile(next, p.fileInfo.length))
    refused = "its header does not fit the file";
  if (refused) {
    Con::warnf("THPPlayerOpen: %s refused: %s", path, refused);
    DVDClose(&p.fileInfo);
    return false;
  }
  // Everything but the open file's record, which stays where the drive knows it.
  DVDFileInfo opened;
  // next was copied before DVDOpen, so its fileInfo is stale and would overwrite the open record
  // in the assignment below.
  memcpy(static_cast<void*>(&opened), &p.fileInfo, sizeof opened);
  p = next;
  memcpy(static_cast<void*>(&p.fileInfo), &opened, sizeof opened);
  p.state = p.internalState = p.playFlag = 0;
  p.open = true;
  // A channel gain of 0.5 starts the movie at 63.5, which the mixer truncates to 63.
  p.curVolume = p.targetVolume = 127.0f * channelGain();
  p.rampCount = 0;
  return true;
}

U32 THPPlayerCalcNeedMemory() {
  return ActivePlayer.open ? (U32)needMemory(ActivePlayer) : 0;
}

// Takes only a pointer: the block must hold THPPlayerCalcNeedMemory bytes and be 32-byte aligned,
// since rounding the sizes only preserves the alignment it starts with. Allowed only while
// stopped, when no thread is using the old regions.
bool THPPlayerSetBuffer(void* block) {
  Player& p = ActivePlayer;
  if (!p.open || p.state != 0 || !block)
    return false;
  U8* at = static_cast<U8*>(block);
  if (p.onMemory) {
    p.movieData = at;
    at += roundUp32(p.header.movieDataSize);
  } else {
    for (U32 i = 0; i < kReadBuffers; ++i) {
      p.readBuffer[i].ptr = at;
      at += roundUp32(p.header.bufSize);
    }
  }
  const U32 ySize = roundUp32(p.videoInfo.xSize * p.videoInfo.ySize);
  const U32 uvSize = roundUp32(p.videoInfo.xSize * p.videoInfo.ySize / 4);
  for (U32 i = 0; i < kTextureSets; ++i) {
    TextureSet& t = p.textureSet[i];
    t.yTexture = at;
    // Drops old cache lines so they cannot be written back over a picture later. This works on
    // whole 32-byte lines, so no plane may share a line with its neighbour.
    DCInvalidateRange(at, ySize);
    at += ySize;
    t.uTexture = at;
    DCInvalidateRange(at, uvSize);
    at += uvSize;
    t.vTexture = at;
    DCInvalidateRange(at, uvSize);
    at += uvSize;
  }
  if (p.audioExist) {
    for (U32 i = 0; i < kAudioBuffers; ++i) {
      thp::AudioBuffer& a = p.audioBuffer[i];
      a.buffer = a.curPtr = reinterpret_cast<S16*>(at);
      a.validSample = 0;
      at += roundUp32(p.header.audioMaxSamples * 4);
    }
  }
  p.thpWork = at;
  return true;
}

bool THPPlayerPrepare(S32 startFrame, S32 playFlag, S32 audioTrack) {
  Player& p = ActivePlayer;
  if (!p.open || p.state != 0)
    return false;
  if (startFrame > 0) {
    if (!p.header.offsetDataOffsets || (U32)startFrame >= p.header.numFrames)
      return false;
    // The table holds frame ends relative to the movie data, so a frame starts where the one
    // before it ends. Frame 5 reads entries 4 and 5, at byte 16 of the table; ends of 50000 and
    // 62000 give a frame of 12000 bytes at 50000.
    if (!readVerified(p.header.offsetDataOffsets + 4 * (U32)(startFrame - 1), 32, WorkBuffer))
      return false;
    const U32 before = be32(WorkBuffer), end = be32(WorkBuffer + 4);
    // A table entry that does not give a frame inside the file is refused like a missing table.
    if (end <= before || end - before > p.header.bufSize ||
        (U64)p.header.movieDataOffsets + before >= p.fileInfo.length)
      return false;
    p.initOffset = p.header.movieDataOffsets + before;
    p.initReadSize = end - before;
  } else {
    // A negative start frame also means the first frame, which needs no offset table.
    startFrame = 0;
    p.initOffset = p.header.movieDataOffsets;
    p.initReadSize = p.header.firstFrameSize;
  }
  p.initReadFrame = startFrame;
  if (p.audioExist) {
    if (audioTrack < 0 || (U32)audioTrack >= p.audioInfo.sndNumTracks)
      return false;
    p.curAudioTrack = audioTrack;
  }
  p.playFlag = (U8)(playFlag & 1);
  p.videoDecodeCount = 0;
  p.dvdError = p.videoError = 0;
  if (p.onMemory) {
    // The whole movie is loaded before any thread exists, so no read thread is created in this
    // mode.
    if (!readVerified(p.header.movieDataOffsets, roundUp32(p.header.movieDataSize), p.movieData))
      return false;
    U8* start = p.movieData + (p.initOffset - p.header.movieDataOffsets);
    CreateVideoDecodeThread(20, start);
    if (p.audioExist)
      CreateAudioDecodeThread(12, start);
  } else {
    CreateVideoDecodeThread(20, nullptr);
    if (p.audioExist)
      CreateAudioDecodeThread(12, nullptr);
    CreateReadThread(8);
  }
  // Nothing is shown yet. With sound, takeFrame counts up from -1 and stops once the picture
  // number is more than 1 ahead of the sound: 0, 1 and 2 are taken while the sound is still at 0.
  p.curVideoNumber = -1;
  p.curAudioNumber = 0;
  InitAllMessageQueue();
  // Started only after the queues are filled: a thread answering earlier could have its message
  // wiped by the reset of PrepareReadyQueue, and the wait below would not end.
  VideoDecodeThreadStart();
  if (p.audioExist)
    AudioDecodeThreadStart();
  if (!p.onMemory)
    ReadThreadStart();
  // On failure the state is still 0 and PlayControl is not installed, so ending the threads is
  // enough to allow another Prepare.
  if (!WaitUntilPrepare()) {
    cancelThreads();
    p.dvdError = p.videoError = 0;
    return false;
  }
  BOOL level = OSDisableInterrupts();
  p.state = 1;
  p.internalState = 0;
  // The first frame is decoded but stays queued; drawing returns -1 until PlayControl takes it
  // after Play.
  p.dispTextureSet = nullptr;
  p.playAudioBuffer = nullptr;
  OldVIPostCallback = VISetPostRetraceCallback(PlayControl);
  OSRestoreInterrupts(level);
  return true;
}

bool THPPlayerPlay() {
  Player& p = ActivePlayer;
  if (!p.open || (p.state != 1 && p.state != 4))
    return false;
  BOOL level = OSDisableInterrupts();
  p.state = 2;
  p.prevCount = p.curCount = 0;
  // PlayControl raises this to 0 at the next retrace and treats that as the start, so resuming
  // from pause also waits for a fitting field. Sound stays off until PlayControl sets
  // internalState to 2.
  p.retraceCount = -1;
  OSRestoreInterrupts(level);
  return true;
}

bool THPPlayerPause() {
  Player& p = ActivePlayer;
  if (!p.open || p.state != 2)
    return false;
  BOOL level = OSDisableInterrupts();
  // internalState stops the mixing and state stops the frame choice. Queued frames and a partly
  // played audio buffer stay where they are for Play or Skip.
  p.state = p.internalState = 4;
  OSRestoreInterrupts(level);
  return true;
}

void THPPlayerStop() {
  Player& p = ActivePlayer;
  if (!p.open || p.state == 0)
    return;
  BOOL level = OSDisableInterrupts();
  // The states and the retrace callback change before the threads are cancelled, so neither
  // callback takes buffers from the queues during the teardown.
  p.internalState = p.state = 0;
  VISetPostRetraceCallback(OldVIPostCallback);
  OSRestoreInterrupts(level);
  cancelThreads();
  // This queue is initialised only in Init. A set left in it would be freed a second time during
  // the next movie, after Prepare has already queued every set as free.
  while (PopUsedTextureSet()) {
  }
  level = OSDisableInterrupts();
  // A volume ramp still running is finished at its target, so the next Prepare of this movie
  // starts there.
  p.curVolume = p.targetVolume;
  p.rampCount = 0;
  p.dvdError = p.videoError = 0;
  p.dispTextureSet = nullptr;
  p.playAudioBuffer = nullptr;
  OSRestoreInterrupts(level);
}

bool THPPlayerClose() {
  Player& p = ActivePlayer;
  // A movie that ended (3) or failed (5) still has its threads and callback, so it too must go
  // through Stop before it can close.
  if (!p.open || p.state != 0)
    return false;
  p.open = false;
  DVDClose(&p.fileInfo);
  return true;
}

bool THPPlayerGetVideoInfo(THPVideoInfo* out) {
  if (!ActivePlayer.open || !out)
    return false;
  *out = ActivePlayer.videoInfo;
  return true;
}

bool THPPlayerGetAudioInfo(THPAudioInfo* out) {
  if (!ActivePlayer.open || !out)
    return false;
  *out = ActivePlayer.audioInfo;
  return true;
}

F32 THPPlayerGetFrameRate() { return ActivePlayer.open ? ActivePlayer.header.frameRate : 0.0f; }
U32 THPPlayerGetTotalFrame() { return ActivePlayer.open ? ActivePlayer.header.numFrames : 0; }
// PlayControl can move this from 2 to 3 or 5 at any retrace, so two calls in one frame may differ.
S32 THPPlayerGetState() { return ActivePlayer.state; }

// The movie player's threads: the reader streams frames from the disc into the read buffers; the
// audio decoder decodes each frame's sound; the video decoder decodes each frame's picture into a
// texture set, dropping frames (movies with sound) when the display has moved past it. In
// on-memory mode the decoders walk the frame data in memory instead of taking read buffers.
//
// A frame is checked (checkFrame) before anything reads it; a malformed one counts as a failed
// read: the read error is set, so the next retrace ends the movie in the error state.
#include <string.h>

#include "kalvo/gui/thpPlayer_local.h"
#include "sdk/thp/thp.h"

namespace thp {

namespace {

OSThread ReadThread, AudioDecodeThread, VideoDecodeThread;
bool ReadThreadCreated = false, AudioDecodeThreadCreated = false, VideoDecodeThreadCreated = false;
alignas(32) U8 ReadThreadStack[8192];
alignas(32) U8 AudioDecodeThreadStack[4096];
alignas(32) U8 VideoDecodeThreadStack[4096];

OSMessage FreeReadBufferMessage[kReadBuffers], ReadedBufferMessage[kReadBuffers],
    ReadedBufferMessage2[kReadBuffers];
OSMessage FreeTextureSetMessage[kTextureSets], DecodedTextureSetMessage[kTextureSets];
OSMessage FreeAudioBufferMessage[kAudioBuffers], DecodedAudioBufferMessage[kAudioBuffers];

void checkReadThreadStack() {
  U32 word;
  memcpy(&word, ReadThreadStack, 4);
  if (word != OS_THREAD_STACK_MAGIC)
    OSReport("ReadThread.stackEnd != OS_THREAD_STACK_MAGIC <<---------------------------\n");
}

// Ends the calling thread's work for good: it stops until the player cancels it.
[[noreturn]] void stopSelf() {
  for (;;)
    OSSuspendThread(OSGetCurrentThread());
}

// A failed read or a malformed frame: the next retrace ends the movie in the error state.
void readFailed(S32 frameNumber) {
  ActivePlayer.dvdError = -1;
  if (frameNumber == 0)
    PrepareReady(false);
  OSReport("THPReader failed\n");
  stopSelf();
}

void* Reader(void*) {
  Player& p = ActivePlayer;
  S32 frameNumber = 0;
  U32 offset = p.initOffset;
  U32 size = p.initReadSize;
  for (;;) {
    ReadBuffer* b = PopFreeReadBuffer();
    if (!frameSizeFits(size))
      readFailed(frameNumber);  // would not fit the read buffer
    const S32 result = DVDReadPrio(&p.fileInfo, b->ptr, (S32)size, (S32)offset, DVD_PRIO_NORMAL);
    if (result != (S32)size || !checkFrame(b->ptr, size))
      readFailed(frameNumber);
    b->frameNumber = frameNumber;
    PushReadedBuffer(b);
    offset += size;
    size = be32(b->ptr);
    if (isLastFrame(frameNumber)) {
      if (!(p.playFlag & 1))
        stopSelf();  // the movie's data is all read
      offset = p.header.movieDataOffsets;
    }
    ++frameNumber;
  }
}

// Decodes a frame's sound for the played track into a free audio buffer.
void AudioDecode(ReadBuffer* b) {
  Player& p = ActivePlayer;
  AudioBuffer* a = PopFreeAudioBuffer();
  for (U32 i = 0; i < p.compInfo.numComponents; ++i) {
    if (p.compInfo.frameComp[i] != kAudioComponent)
      continue;
    U32 size;
    const U8* data = componentData(b->ptr, i, &size);
    a->validSample = THPAudioDecode(a->buffer, data + (U64)size * p.curAudioTrack, size, 0);
    a->curPtr = a->buffer;
    PushDecodedAudioBuffer(a);
    return;
  }
  PushFreeAudioBuffer(a);
}

// Decodes a frame's picture into a free texture set; returns the frames to drop after it.
S32 VideoDecode(ReadBuffer* b) {
  Player& p = ActivePlayer;
  TextureSet* t = PopFreeTextureSet();
  S32 drop = 0;
  for (U32 i = 0; i < p.compInfo.numComponents; ++i) {
    if (p.compInfo.frameComp[i] != kVideoComponent)
      continue;
    U32 size;
    const U8* data = componentData(b->ptr, i, &size);
    p.videoError = THPVideoDecode(data, size, t->yTexture, t->uTexture, t->vTexture, p.thpWork,
                                  p.videoInfo.xSize, p.videoInfo.ySize);
    if (p.videoError != 0) {
      if (First) {
        PrepareReady(false);
        First = false;
      }
      stopSelf();
    }
    t->frameNumber = b->frameNumber;
    PushDecodedTextureSet(t);
    const S32 ahead = __atomic_load_n(&p.curVideoNumber, __ATOMIC_ACQUIRE) + 1 - p.videoDecodeCount;
    drop = ahead > 0 ? ahead : 0;
    p.videoDecodeCount++;
    break;
  }
  if (First) {
    PrepareReady(true);
    First = false;
  }
  return drop;
}

void* AudioDecoder(void*) {
  for (;;) {
    ReadBuffer* b = PopReadedBuffer();
    AudioDecode(b);
    PushReadedBuffer2(b);
  }
}

void* VideoDecoder(void*) {
  Player& p = ActivePlayer;
  S32 drop = 0;
  for (;;) {
    if (p.audioExist) {
      for (; drop > 0; --drop) {
        ReadBuffer* b = PopReadedBuffer2();
        if (isLastFrame(b->frameNumber) && !(p.playFlag & 1))
          VideoDecode(b);  // the last picture is never dropped (VideoDecode counts it)
        else
          p.videoDecodeCount++;
        PushFreeReadBuffer(b);
      }
    }
    ReadBuffer* b = p.audioExist ? PopReadedBuffer2() : PopReadedBuffer();
    drop = VideoDecode(b);
    PushFreeReadBuffer(b);
  }
}

// The on-memory walk: the frame at `ptr` of `size` bytes, checked; the next frame's pointer and
// size, or stops the thread at the end of a movie that does not loop.
struct MemoryWalk {
  U8* ptr;
  U32 size;
  S32 frameNumber = 0;

  // Checks the current frame; on a malformed one sets the read error and stops the thread.
  void check() {
    const Player& p = ActivePlayer;
    const U64 at = (U64)(ptr - p.movieData);
    if (!frameSizeFits(size) || at + size > p.header.movieDataSize || !checkFrame(ptr, size)) {
      ActivePlayer.dvdError = -1;
      if (frameNumber == 0 && First) {
        First = false;
        PrepareReady(false);
      }
      stopSelf();
    }
  }
  void advance() {
    const Player& p = ActivePlayer;
    const U32 next = be32(ptr);
    if (isLastFrame(frameNumber)) {
      if (!(p.playFlag & 1))
        stopSelf();
      ptr = p.movieData;
    } else {
      ptr += size;
    }
    size = next;
    ++frameNumber;
  }
};

U8* sAudioStart = nullptr;
U8* sVideoStart = nullptr;

void* AudioDecoderForOnMemory(void*) {
  MemoryWalk w{sAudioStart, ActivePlayer.initReadSize};
  for (;;) {
    w.check();
    ReadBuffer b{w.ptr, w.frameNumber, true};
    AudioDecode(&b);
    w.advance();
  }
}

void* VideoDecoderForOnMemory(void*) {
  Player& p = ActivePlayer;
  MemoryWalk w{sVideoStart, p.initReadSize};
  S32 drop = 0;
  for (;;) {
    if (p.audioExist) {
      for (; drop > 0; --drop) {
        w.check();
        if (isLastFrame(w.frameNumber) && !(p.playFlag & 1))
          break;  // the last picture is never dropped: decoded below
        p.videoDecodeCount++;
        w.advance();
      }
      drop = 0;
    }
    w.check();
    ReadBuffer b{w.ptr, w.frameNumber, true};
    drop = VideoDecode(&b);
    w.advance();
  }
}

void cancel(OSThread& t, bool& created) {
  if (!created)
    return;
  OSSuspendThread(&t);  // returns once the thread has stopped where it waits
  OSCancelThread(&t);
  created = false;
}

}  // namespace

bool CreateReadThread(S32 priority) {
  OSInitMessageQueue(&FreeReadBufferQueue, FreeReadBufferMessage, kReadBuffers);
  OSInitMessageQueue(&ReadedBufferQueue, ReadedBufferMessage, kReadBuffers);
  OSInitMessageQueue(&ReadedBufferQueue2, ReadedBufferMessage2, kReadBuffers);
  if (!OSCreateThread(&ReadThread, Reader, nullptr, ReadThreadStack + sizeof ReadThreadStack,
                      sizeof ReadThreadStack, priority, OS_THREAD_ATTR_DETACH))
    return false;
  ReadThreadCreated = true;
  return true;
}

void ReadThreadStart() {
  if (!ReadThreadCreated)
    return;
  checkReadThreadStack();
  OSResumeThread(&ReadThread);
}

void ReadThreadCancel() {
  if (!ReadThreadCreated)
    return;
  checkReadThreadStack();
  // Stopped first, so the cancelled read below is never taken for a failed one.
  OSSuspendThread(&ReadThread);
  DVDCancel(&ActivePlayer.fileInfo.cb);
  OSCancelThread(&ReadThread);
  ReadThreadCreated = false;
}

namespace {

// A decoder thread with its two queues (free and decoded), created suspended.
template <size_t StackSize>
bool createDecoder(OSThread& thread, bool& created, OSThreadFunc body, U8 (&stack)[StackSize],
                   S32 priority, OSMessageQueue& freeQueue, OSMessageQueue& decodedQueue,
                   OSMessage* freeSlots, OSMessage* decodedSlots, U32 count) {
  OSInitMessageQueue(&freeQueue, freeSlots, (S32)count);
  OSInitMessageQueue(&decodedQueue, decodedSlots, (S32)count);
  if (!OSCreateThread(&thread, body, nullptr, stack + StackSize, StackSize, priority,
                      OS_THREAD_ATTR_DETACH))
    return false;
  created = true;
  return true;
}

void start(OSThread& thread, bool created) {
  if (created)
    OSResumeThread(&thread);
}

}  // namespace

bool CreateVideoDecodeThread(S32 priority, U8* ptr) {
  sVideoStart = ptr;
  if (!createDecoder(VideoDecodeThread, VideoDecodeThreadCreated,
                     ptr ? VideoDecoderForOnMemory : VideoDecoder, VideoDecodeThreadStack, priority,
                     FreeTextureSetQueue, DecodedTextureSetQueue, FreeTextureSetMessage,
                     DecodedTextureSetMessage, kTextureSets))
    return false;
  First = true;
  return true;
}

void VideoDecodeThreadStart() { start(VideoDecodeThread, VideoDecodeThreadCreated); }
void VideoDecodeThreadCancel() { cancel(VideoDecodeThread, VideoDecodeThreadCreated); }

bool CreateAudioDecodeThread(S32 priority, U8* ptr) {
  sAudioStart = ptr;
  return createDecoder(AudioDecodeThread, AudioDecodeThreadCreated,
                       ptr ? AudioDecoderForOnMemory : AudioDecoder, AudioDecodeThreadStack,
                       priority, FreeAudioBufferQueue, DecodedAudioBufferQueue,
                       FreeAudioBufferMessage, DecodedAudioBufferMessage, kAudioBuffers);
}

void AudioDecodeThreadStart() { start(AudioDecodeThread, AudioDecodeThreadCreated); }
void AudioDecodeThreadCancel() { cancel(AudioDecodeThread, AudioDecodeThreadCreated); }

}  // namespace thp

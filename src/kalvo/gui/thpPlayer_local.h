// The movie player's record, queues and module state, shared by its four files: thpPlayer.cpp
// (init, open, memory, prepare, play, stop, close, the queue wrappers), thpPlayerThreads.cpp (the
// reader and the decoders), thpPlayerPresent.cpp (retrace pacing, drawing, recycling, skipping,
// mixing, volume) and thpGX.cpp (the GPU steps).
//
// Ownership: every read buffer, texture set and audio buffer belongs to exactly one stage at a
// time and moves between stages only through the message queues. The retrace callback alone
// changes shownSet, videoClock, retraceCount and the frame ticks; the mixer alone changes
// mixingBuffer, audioClock and the volume while playing; THPPlayerSetVolume changes the volume
// fields with interrupts disabled.
#ifndef KALVO_KALVO_GUI_THPPLAYER_LOCAL_H
#define KALVO_KALVO_GUI_THPPLAYER_LOCAL_H

#include "kalvo/gui/thpPlayer.h"
#include "sdk/ai/ai.h"
#include "sdk/dvd/dvd.h"
#include "sdk/os/os.h"
#include "sdk/vi/vi.h"

namespace thp {

constexpr U32 kVersion = 0x00011000;
constexpr U32 kReadBuffers = 10;
constexpr U32 kTextureSets = 3;
constexpr U32 kAudioBuffers = 6;
constexpr U32 kMaxComponents = 16;
constexpr U8 kVideoComponent = 0;
constexpr U8 kAudioComponent = 1;
// The output's rate: a frame cannot hold more sound than one second of it.
constexpr U32 kOutputRate = 32000;
// One audio DMA period: 96 stereo pairs of s16.
constexpr U32 kMixPairs = 96;
constexpr U32 kMixBytes = kMixPairs * 4;

struct Header {
  char magic[4];
  U32 version;
  U32 bufSize;          // largest frame, bytes
  U32 audioMaxSamples;  // largest number of sample pairs in a frame
  F32 frameRate;
  U32 numFrames;
  U32 firstFrameSize;
  U32 movieDataSize;
  U32 compInfoDataOffsets;
  U32 offsetDataOffsets;  // 0: no frame offset table
  U32 movieDataOffsets;
  U32 finalFrameDataOffsets;
};

struct FrameCompInfo {
  U32 numComponents;
  U8 frameComp[kMaxComponents];
};

struct ReadBuffer {
  U8* ptr;
  S32 frameNumber;  // 0 for the first frame read, counting on across loops
  bool isValid;
};

struct TextureSet {
  U8* yTexture;
  U8* uTexture;
  U8* vTexture;
  S32 frameNumber;
};

struct AudioBuffer {
  S16* buffer;
  S16* curPtr;
  U32 validSample;  // pairs not mixed yet
};

struct Player {
  DVDFileInfo fileInfo;
  Header header;
  FrameCompInfo compInfo;
  THPVideoInfo videoInfo;
  THPAudioInfo audioInfo;
  void* thpWork;
  bool open;
  U8 state;
  U8 internalState;
  U8 playFlag;
  U8 audioExist;
  S32 dvdError;
  S32 videoError;
  bool onMemory;
  U8* movieData;
  U32 initOffset;
  U32 initReadSize;
  S32 initReadFrame;
  S64 retraceCount;
  S32 prevCount;
  S32 curCount;
  S32 videoDecodeCount;
  F32 curVolume;
  F32 targetVolume;
  F32 deltaVolume;
  S32 rampCount;
  S32 curAudioTrack;
  S32 curVideoNumber;
  S32 curAudioNumber;
  TextureSet* dispTextureSet;
  AudioBuffer* playAudioBuffer;
  ReadBuffer readBuffer[kReadBuffers];
  TextureSet textureSet[kTextureSets];
  AudioBuffer audioBuffer[kAudioBuffers];
  U32 soundMode;
};

extern Player ActivePlayer;
extern bool Initialized;
extern S32 AudioSystem;
extern VIRetraceCallback OldVIPostCallback;

// Queues (each holds pointers).
extern OSMessageQueue FreeReadBufferQueue, ReadedBufferQueue, ReadedBufferQueue2;
extern OSMessageQueue FreeTextureSetQueue, DecodedTextureSetQueue, UsedTextureSetQueue;
extern OSMessageQueue FreeAudioBufferQueue, DecodedAudioBufferQueue;
extern OSMessageQueue PrepareReadyQueue;
extern bool First;

inline U32 be32(const U8* p) { return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]; }
inline U32 roundUp32(U32 n) { return (n + 31) & ~31u; }

// The file index of a frame number.
inline S32 fileIndex(S32 frameNumber) {
  const Player& p = ActivePlayer;
  return (S32)(((S64)frameNumber + p.initReadFrame) % (S64)p.header.numFrames);
}
inline bool isLastFrame(S32 frameNumber) {
  return fileIndex(frameNumber) == (S32)ActivePlayer.header.numFrames - 1;
}

// Whether a frame of `size` bytes fits a read buffer and holds its component sizes.
bool frameSizeFits(U32 size);
// Checks a frame of `size` bytes (frameSizeFits) before anything reads its components: their
// sizes within the frame, and the audio block of the played track within the frame and an audio
// buffer. False when the frame is malformed.
bool checkFrame(const U8* frame, U32 size);
// The data of component `comp` in a checked frame, and its size.
const U8* componentData(const U8* frame, U32 comp, U32* size);

// Queue wrappers.
void PushFreeReadBuffer(ReadBuffer* b);
ReadBuffer* PopReadedBuffer();
void PushReadedBuffer(ReadBuffer* b);
ReadBuffer* PopFreeReadBuffer();
void PushReadedBuffer2(ReadBuffer* b);
ReadBuffer* PopReadedBuffer2();
TextureSet* PopFreeTextureSet();
void PushFreeTextureSet(TextureSet* t);
void PushDecodedTextureSet(TextureSet* t);
TextureSet* PopDecodedTextureSet(S32 flags);
void PushUsedTextureSet(TextureSet* t);
TextureSet* PopUsedTextureSet();
AudioBuffer* PopFreeAudioBuffer();
void PushFreeAudioBuffer(AudioBuffer* a);
void PushDecodedAudioBuffer(AudioBuffer* a);
AudioBuffer* PopDecodedAudioBuffer(S32 flags);
void PrepareReady(bool ok);
bool WaitUntilPrepare();

// Threads (thpPlayerThreads.cpp). Create makes the thread and its queues, suspended; Start resumes
// it; Cancel stops it for good (nothing when it was not created).
bool CreateReadThread(S32 priority);
void ReadThreadStart();
void ReadThreadCancel();
bool CreateVideoDecodeThread(S32 priority, U8* ptr);
void VideoDecodeThreadStart();
void VideoDecodeThreadCancel();
bool CreateAudioDecodeThread(S32 priority, U8* ptr);
void AudioDecodeThreadStart();
void AudioDecodeThreadCancel();

// Presenting (thpPlayerPresent.cpp).
void PlayControl(U32 retraceCount);
void THPAudioMixCallback();
void MixAudio(S16* destination, const S16* source, U32 pairs);
// Sound buffer halves and the AX buffers (the mixer's module state).
extern S16* SoundBuffer[2];
extern S32 SoundBufferIndex;
extern S16* LastAudioBuffer;
extern S16* CurAudioBuffer;
extern AIDCallback OldAIDCallback;

}  // namespace thp

#endif

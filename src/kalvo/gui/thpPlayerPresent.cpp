// The presenting side of the movie player: the frame choice at every retrace (PlayControl), the
// drawing of the shown frame, the recycling of drawn texture sets, stepping while paused, and the
// sound: the audio DMA callback that mixes the movie's sound into the console's output, with the
// volume ramp and the sound mode.
#include <string.h>

#include "kalvo/gui/thpPlayer_local.h"
#include "sdk/ai/ai.h"
#include "sdk/gx/gx.h"
#include "sdk/vi/vi.h"

namespace thp {

S16* SoundBuffer[2] = {nullptr, nullptr};
S32 SoundBufferIndex = 0;
S16* LastAudioBuffer = nullptr;
S16* CurAudioBuffer = nullptr;
AIDCallback OldAIDCallback = nullptr;

namespace {

// Entry i = floor(32768 i^2 / 127^2): a squared volume curve, unity (32768) at 127.
constexpr U16 volumeEntry(U32 i) { return (U16)(32768u * i * i / (127u * 127u)); }
struct Table {
  U16 v[128];
  constexpr Table() : v() {
    for (U32 i = 0; i < 128; ++i) v[i] = volumeEntry(i);
  }
};
constexpr Table VolumeTable;

bool ProperTimingForStart() {
  const Player& p = ActivePlayer;
  if (p.videoInfo.videoType & 1)
    return VIGetNextField() == VI_FIELD_BELOW;
  if (p.videoInfo.videoType & 2)
    return VIGetNextField() == VI_FIELD_ABOVE;
  return true;
}

bool ProperTimingForGettingNextFrame() {
  Player& p = ActivePlayer;
  if (p.videoInfo.videoType & 3)
    return ProperTimingForStart();
  // Frames per 100 s over fields per 100 s: the frame tick counts frames due since play.
  const S64 rate = (S64)(p.header.frameRate * 100.0f);
  const S64 fields = VIGetTvFormat() == VI_PAL ? 5000 : 5994;
  p.curCount = (S32)((p.retraceCount * rate) / fields);
  if (p.prevCount != p.curCount) {
    p.prevCount = p.curCount;
    return true;
  }
  return false;
}

// Takes the next decoded frame for display (possibly none). With sound, only while the picture is
// at most one frame ahead of the sound; the video clock counts the frames due even when none was
// decoded, so the video decoder knows how many to drop.
TextureSet* takeFrame() {
  Player& p = ActivePlayer;
  if (!p.audioExist)
    return PopDecodedTextureSet(OS_MESSAGE_NOBLOCK);
  if (p.curVideoNumber - p.curAudioNumber > 1)
    return nullptr;
  TextureSet* t = PopDecodedTextureSet(OS_MESSAGE_NOBLOCK);
  __atomic_store_n(&p.curVideoNumber, p.curVideoNumber + 1, __ATOMIC_RELEASE);
  return t;
}

void recycleUsed() {
  GXDrawDone();
  if (!Initialized)
    return;
  while (TextureSet* t = PopUsedTextureSet())
    PushFreeTextureSet(t);
}

}  // namespace

void PlayControl(U32 retrace) {
  if (OldVIPostCallback)
    OldVIPostCallback(retrace);
  Player& p = ActivePlayer;
  if (!p.open || p.state != 2)
    return;
  if (p.dvdError || p.videoError) {
    p.state = p.internalState = 5;
    return;
  }
  p.retraceCount++;
  TextureSet* taken = nullptr;
  bool due = false;
  if (p.retraceCount == 0) {
    if (ProperTimingForStart()) {
      if (p.audioExist && p.curVideoNumber - p.curAudioNumber > 1)
        p.internalState = 2;
      else
        taken = takeFrame();
    } else {
      p.retraceCount = -1;  // the start waits for a fitting retrace
    }
  } else {
    if (p.retraceCount == 1)
      p.internalState = 2;  // sound is mixed from one retrace after the first frame
    if (ProperTimingForGettingNextFrame()) {
      due = true;
      taken = takeFrame();
    }
  }
  if (taken) {
    if (p.dispTextureSet)
      PushUsedTextureSet(p.dispTextureSet);
    p.dispTextureSet = taken;
  }
  if (!(p.playFlag & 1)) {
    if (p.audioExist) {
      if ((S64)p.curAudioNumber + p.initReadFrame == (S64)p.header.numFrames && !p.playAudioBuffer)
        p.state = p.internalState = 3;
    } else {
      const S32 shown = p.dispTextureSet ? fileIndex(p.dispTextureSet->frameNumber)
                                         : p.initReadFrame - 1;
      if (shown == (S32)p.header.numFrames - 1 && due && !taken)
        p.state = p.internalState = 3;
    }
  }
}

}  // namespace thp

using namespace thp;

S32 THPPlayerDrawCurrentFrame(const GXRenderModeObj* rmode, S32 x, S32 y, S32 width, S32 height) {
  Player& p = ActivePlayer;
  BOOL level = OSDisableInterrupts();
  TextureSet* shown = p.open && p.state != 0 ? p.dispTextureSet : nullptr;
  OSRestoreInterrupts(level);
  if (!shown || !rmode)
    return -1;
  THPGXYuv2RgbSetup(rmode);
  THPGXYuv2RgbDraw(shown->yTexture, shown->uTexture, shown->vTexture, (S16)x, (S16)y,
                   (S16)p.videoInfo.xSize, (S16)p.videoInfo.ySize, (S16)width, (S16)height);
  THPGXRestore();
  return fileIndex(shown->frameNumber);
}

void THPPlayerDrawDone() { recycleUsed(); }

S32 THPPlayerGetCurrentFrame() {
  const Player& p = ActivePlayer;
  BOOL level = OSDisableInterrupts();
  S32 frame = 0;
  if (p.open && p.state == 2)
    frame = p.dispTextureSet ? p.dispTextureSet->frameNumber + p.initReadFrame : p.initReadFrame - 1;
  OSRestoreInterrupts(level);
  return frame;
}

bool THPPlayerSkip() {
  Player& p = ActivePlayer;
  if (!p.open || p.state != 4)
    return false;
  recycleUsed();
  bool skipped = false;
  const bool loop = p.playFlag & 1;
  if (p.audioExist) {
    const bool atEnd = !loop && (S64)p.curAudioNumber + p.initReadFrame == (S64)p.header.numFrames;
    BOOL level = OSDisableInterrupts();
    if (p.playAudioBuffer) {
      PushFreeAudioBuffer(p.playAudioBuffer);
      p.playAudioBuffer = nullptr;
    }
    OSRestoreInterrupts(level);
    if (!atEnd) {
      AudioBuffer* a = PopDecodedAudioBuffer(OS_MESSAGE_BLOCK);
      level = OSDisableInterrupts();
      p.playAudioBuffer = a;  // mixed from here when the movie plays on
      p.curAudioNumber++;
      OSRestoreInterrupts(level);
      skipped = true;
    }
  }
  const bool lastShown = p.dispTextureSet && isLastFrame(p.dispTextureSet->frameNumber);
  if (loop || !lastShown) {
    if (p.dispTextureSet)
      PushFreeTextureSet(p.dispTextureSet);
    p.dispTextureSet = PopDecodedTextureSet(OS_MESSAGE_BLOCK);
    if (p.audioExist)
      p.curVideoNumber++;
    skipped = true;
  }
  return skipped;
}

namespace thp {

// ---- Sound ----------------------------------------------------------------------------------------

namespace {

// The volume as the mix reads and steps it (the player's fields, or a benchmark's).
struct MixVolume {
  F32& curVolume;
  F32 targetVolume, deltaVolume;
  S32& rampCount;
  U32 soundMode;
};

// n pairs of the movie's sound `in` at the volume (stepping its ramp one pair at a time), made
// mono in sound mode 0, added to `source` (AX's output; silence when null) and saturated.
void mixPairs(MixVolume p, S16* destination, const S16* in, const S16* source, U32 n) {
  for (U32 i = 0; i < n; ++i) {
    if (p.rampCount) {
      p.rampCount--;
      p.curVolume += p.deltaVolume;
    } else {
      p.curVolume = p.targetVolume;
    }
    S32 v = (S32)p.curVolume;
    v = v < 0 ? 0 : (v > 127 ? 127 : v);
    const S32 gain = VolumeTable.v[v];
    S32 l = (gain * in[2 * i]) >> 15;
    S32 r = (gain * in[2 * i + 1]) >> 15;
    if (p.soundMode == 0)
      l = r = (l + r + 1) >> 1;
    if (source) {
      l += source[2 * i];
      r += source[2 * i + 1];
    }
    destination[2 * i] = (S16)(l < -32768 ? -32768 : (l > 32767 ? 32767 : l));
    destination[2 * i + 1] = (S16)(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
  }
}

}  // namespace

void MixAudio(S16* destination, const S16* source, U32 pairs) {
  Player& p = ActivePlayer;
  if (p.open && p.internalState == 2 && p.audioExist) {
    while (pairs > 0) {
      if (!p.playAudioBuffer) {
        AudioBuffer* a = PopDecodedAudioBuffer(OS_MESSAGE_NOBLOCK);
        if (!a)
          break;
        p.curAudioNumber++;
        if (a->validSample == 0) {
          PushFreeAudioBuffer(a);
          continue;
        }
        p.playAudioBuffer = a;
      }
      AudioBuffer* a = p.playAudioBuffer;
      const U32 n = a->validSample < pairs ? a->validSample : pairs;
      mixPairs({p.curVolume, p.targetVolume, p.deltaVolume, p.rampCount, p.soundMode}, destination, a->curPtr,
               source, n);
      destination += 2 * n;
      if (source)
        source += 2 * n;
      pairs -= n;
      a->curPtr += 2 * n;
      a->validSample -= n;
      if (a->validSample == 0) {
        PushFreeAudioBuffer(a);
        p.playAudioBuffer = nullptr;
      }
    }
  }
  if (pairs == 0)
    return;
  if (source)
    memcpy(destination, source, pairs * 4);
  else
    memset(destination, 0, pairs * 4);
}

// At every audio DMA period, holding the interrupt lock. The console plays the player's half,
// which holds AX's output of one period earlier plus the movie's sound. The mix runs with the
// interrupt lock still held: the stand-in's lock is one lock, and the AI code that called here
// relies on it until it returns (the console enabled interrupts for the mix).
void THPAudioMixCallback() {
  if (AudioSystem == 0) {
    SoundBufferIndex ^= 1;
    AIInitDMA(OSCachedToPhysical(SoundBuffer[SoundBufferIndex]), kMixBytes);
    MixAudio(SoundBuffer[SoundBufferIndex], nullptr, kMixPairs);
    DCFlushRange(SoundBuffer[SoundBufferIndex], kMixBytes);
    return;
  }
  if (AudioSystem == 1 && LastAudioBuffer)
    CurAudioBuffer = LastAudioBuffer;
  if (OldAIDCallback)
    OldAIDCallback();
  LastAudioBuffer = static_cast<S16*>(OSPhysicalToCached(AIGetDMAStartAddr()));
  if (AudioSystem != 1)
    CurAudioBuffer = LastAudioBuffer;
  SoundBufferIndex ^= 1;
  AIInitDMA(OSCachedToPhysical(SoundBuffer[SoundBufferIndex]), kMixBytes);
  if (CurAudioBuffer)
    DCInvalidateRange(CurAudioBuffer, kMixBytes);
  MixAudio(SoundBuffer[SoundBufferIndex], CurAudioBuffer, kMixPairs);
  DCFlushRange(SoundBuffer[SoundBufferIndex], kMixBytes);
}

}  // namespace thp

void THPPlayerMixForBench(S16* destination, const S16* movie, const S16* source, U32 pairs, S32 volume,
                          U32 soundMode) {
  F32 current = (F32)volume;
  S32 ramp = 0;
  thp::mixPairs({current, current, 0.0f, ramp, soundMode}, destination, movie, source, pairs);
}

bool THPPlayerSetVolume(S32 volume, S32 milliseconds) {
  Player& p = ActivePlayer;
  if (!p.open || !p.audioExist)
    return false;
  volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
  milliseconds = milliseconds < 0 ? 0 : (milliseconds > 60000 ? 60000 : milliseconds);
  BOOL level = OSDisableInterrupts();
  p.targetVolume = (F32)volume;
  if (milliseconds) {
    p.rampCount = milliseconds * (AIGetDSPSampleRate() ? 48 : 32);
    p.deltaVolume = (p.targetVolume - p.curVolume) / (F32)p.rampCount;
  } else {
    p.rampCount = 0;
    p.curVolume = p.targetVolume;
  }
  OSRestoreInterrupts(level);
  return true;
}

S32 THPPlayerGetVolume() { return ActivePlayer.open ? (S32)ActivePlayer.curVolume : -1; }

void THPPlayerSetSoundMode(U32 mode) {
  if (mode <= 1)
    ActivePlayer.soundMode = mode;
}

U32 THPPlayerGetSoundMode() { return ActivePlayer.soundMode; }

void THPPlayerSuspend() {
  BOOL level = OSDisableInterrupts();
  VISetPostRetraceCallback(OldVIPostCallback);
  OSRestoreInterrupts(level);
}

void THPPlayerResume() {
  BOOL level = OSDisableInterrupts();
  OldVIPostCallback = VISetPostRetraceCallback(PlayControl);
  OSRestoreInterrupts(level);
}

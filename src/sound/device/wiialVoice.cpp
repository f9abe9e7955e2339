// Voices: one DSP voice per channel of a playing source, the PCM rings, volumes and the
// audio-frame callback.
//
// DSP addresses count samples from the physical address: bytes for PCM8, 16-bit words for PCM16,
// nibbles for ADPCM (address = byte address x 8 / bits). A PCM voice loops forever over its
// 768-sample ring (bits x 96 bytes); the callback refills the half the DSP is not reading, one
// half per crossing of `midAddress` by voice 0, from the source's queue, then with silence once
// the queue is spent; a whole ring of silence later the source stops, so the last samples are
// heard. An ADPCM voice plays its channel block in place and the source stops when the voice does.
//
// Volumes are 16-bit with 0x8000 as unity. Mono sources are attenuated by inverse distance under
// AL_INVERSE_DISTANCE only; stereo sources never; remote-routed sources play on the remotes'
// speakers at their clamped gain and not on the television.
#include <math.h>
#include <string.h>

#include "sdk/mix/mix.h"
#include "sdk/os/os.h"
#include "sdk/seq/seq.h"
#include "sdk/syn/syn.h"
#include "sound/device/wiial_local.h"

namespace {

constexpr U32 kAdpcmHeaderBytes = 64;

U16 be16(const U8* p) { return U16(p[0] << 8 | p[1]); }

U32 ringBytes(const TWiialSource* s) { return U32(s->bits) * (kWiialRingSamples / 8); }
U32 halfBytes(const TWiialSource* s) { return U32(s->bits) * kWiialHalfSamples / 8; }

// The ADPCM block a voice of an ADPCM source plays: that channel's block in the buffer of the
// queue's head entry (only that buffer plays). Null when the head holds no ADPCM data for the
// channel (an empty buffer queued first, or a mono one on a stereo source): the channel then
// plays nothing.
const U8* adpcmBlock(const TWiialSource* s, S32 channel) {
  const TWiialBuffer* b = s->queueHead ? s->queueHead->buffer : nullptr;
  if (!b || b->axFormat != kAxAdpcm || b->channels <= channel)
    return nullptr;
  return b->data[channel];
}

// The DSP address of the first sample of a voice's own data: its ring, or its ADPCM block.
U32 dataStartAddress(const TWiialSource* s, S32 channel) {
  if (s->axFormat == kAxAdpcm)
    return (OSCachedToPhysical(adpcmBlock(s, channel)) + kAdpcmHeaderBytes) * 2 + 2;
  return U32(U64(OSCachedToPhysical(s->ringBuffer[channel])) * 8 / U32(s->bits));
}

void releaseVoice(TWiialSource* s, S32 channel) {
  if (!s->voice[channel])
    return;
  g_voiceCount--;
  AXSetVoiceState(s->voice[channel], AX_PB_STATE_STOP);
  AXFreeVoice(s->voice[channel]);
  s->voice[channel] = nullptr;
  if (s->ringBuffer[channel]) {
    wiialFreeSampleMemory(s->ringBuffer[channel]);
    s->ringBuffer[channel] = nullptr;
  }
}

F32 clampGain(const TWiialSource* s, F32 g) {
  if (g > s->maxGain)
    g = s->maxGain;
  if (g < s->minGain)
    g = s->minGain;
  return g;
}

F32 distanceFactor(const TWiialSource* s) {
  if (!g_context || g_context->distanceModel != AL_INVERSE_DISTANCE)
    return 1.0f;
  F32 d[3];
  for (int i = 0; i < 3; i++)
    d[i] = s->relative ? s->position[i] : s->position[i] - g_context->listenerPosition[i];
  const F32 dist = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const F32 den = s->referenceDistance + s->rolloffFactor * (dist - s->referenceDistance);
  if (den == 0.0f)
    return 1.0f;
  const F32 a = s->referenceDistance / den;
  return a > 1.0f ? 1.0f : a;
}

// Makes the mix fields written directly known to the DSP at its next frame.
void syncMix(AXVPB* v) {
  const BOOL level = OSDisableInterrupts();
  v->sync |= AX_SYNC_USER_MIXCTRL | AX_SYNC_USER_MIX | AX_SYNC_USER_REMOTE |
             AX_SYNC_USER_RMTMIXCTRL | AX_SYNC_USER_RMTMIX;
  OSRestoreInterrupts(level);
}

void setMain(AXVPB* v, U16 left, U16 right, U16 mixerCtrl) {
  v->pb.mix.vL = left;
  v->pb.mix.vR = right;
  v->pb.mixerCtrl = mixerCtrl;
  v->pb.rmtMixerCtrl = 0;
  v->pb.remote = 0;
  v->pb.rmtMix.values[AX_RMT_MAIN_SLOT(0)] = 0;
  syncMix(v);
}

}  // namespace

U16 wiialVolume(F32 gain) {
  const F32 v = gain * 32768.0f;
  if (!(v > 0.0f))  // negative and NaN
    return 0;
  if (v >= 65535.0f)
    return 0xFFFF;
  return U16(v);
}

void sourceReleaseVoices(TWiialSource* s) {
  releaseVoice(s, 0);
  releaseVoice(s, 1);
}

void sourceQueueBuffer(TWiialSource* s, TWiialBuffer* b, bool refresh) {
  if (b->channels && !s->formatKnown) {
    sourceReleaseVoices(s);
    s->axFormat = b->axFormat;
    s->frequency = S32(b->frequency);
    s->bits = b->bits;
    s->channels = b->channels;
    s->formatKnown = true;
  }
  TWiialBufferEntry* e = static_cast<TWiialBufferEntry*>(MEMAllocFromUnitHeap(g_bufferEntryHeap));
  b->refCount++;
  e->buffer = b;
  e->offset = 0;
  e->next = nullptr;
  if (s->queueTail)
    s->queueTail->next = e;
  else
    s->queueHead = e;
  s->queueTail = e;
  if (!s->current)
    s->current = e;
  s->buffersQueued++;
  if (s->state == AL_STOPPED || s->state == AL_INITIAL)
    s->buffersProcessed++;
  s->silentBytes = 0;
  if (refresh)
    sourceRefreshVoices(s);
}

void sourceRefreshVoices(TWiialSource* s) {
  const bool inPlay = s->state == AL_PLAYING || s->state == AL_PAUSED;
  if (!inPlay || !s->formatKnown) {
    // Released at once rather than at the next frame: the caller may free the data an ADPCM
    // voice reads in place as soon as this returns.
    if (!inPlay)
      sourceReleaseVoices(s);
    return;
  }
  bool acquired = false;
  for (S32 c = 0; c < s->channels; c++) {
    if (!s->voice[c]) {
      sourceAcquireVoice(s, c);
      acquired = acquired || s->voice[c];
    }
    if (s->voice[c])
      AXSetVoiceState(s->voice[c], s->state == AL_PLAYING ? AX_PB_STATE_RUN : AX_PB_STATE_STOP);
  }
  if (!acquired)
    return;
  if (s->axFormat != kAxAdpcm) {
    sourceFillBuffer(s, 0);
    sourceFillBuffer(s, 1);
    s->nextHalf = 0;
  }
  sourceUpdate(s);
}

void sourceAcquireVoice(TWiialSource* s, S32 channel) {
  if (s->axFormat == kAxAdpcm && !adpcmBlock(s, channel))
    return;
  AXVPB* v = AXAcquireVoice(AX_PRIORITY_NODROP, voiceDropCallback, s);
  if (!v) {
    OSReport("wiial: can't acquire voice from AX\n");
    return;
  }
  g_voiceCount++;
  s->voice[channel] = v;
  AXPBADDR addr = {};
  if (s->axFormat == kAxAdpcm) {
    // Only the head entry's buffer plays on an ADPCM source.
    const U8* block = adpcmBlock(s, channel);
    const U32 n = wiialAdpcmSamples(block, s->queueHead->buffer->bytesPerChannel);  // >= 1
    const U32 base = (OSCachedToPhysical(block) + kAdpcmHeaderBytes) * 2;
    AXPBADPCM adpcm = {};
    for (int i = 0; i < 16; i++)
      adpcm.a[i / 2][i % 2] = S16(be16(block + 4 + 2 * i));
    adpcm.gain = be16(block + 36);
    adpcm.pred_scale = be16(block + 38);
    adpcm.yn1 = S16(be16(block + 40));
    adpcm.yn2 = S16(be16(block + 42));
    const AXPBADPCMLOOP loop = {adpcm.pred_scale, adpcm.yn1, adpcm.yn2};
    addr.loopFlag = s->looping ? 1 : 0;
    addr.format = AX_PB_FORMAT_ADPCM;
    addr.loopAddress = base + 2;
    addr.endAddress = base + 16 * ((n - 1) / 14) + (n - 1) % 14 + 2;
    addr.currentAddress = base + 2;
    AXSetVoiceAdpcm(v, &adpcm);
    AXSetVoiceAdpcmLoop(v, &loop);
  } else {
    const U32 bytes = ringBytes(s);
    U8* ring = static_cast<U8*>(wiialAllocSampleMemory(bytes));
    s->ringBuffer[channel] = ring;
    const U64 p = OSCachedToPhysical(ring);
    addr.loopFlag = 1;
    addr.format = U16(s->axFormat);
    addr.loopAddress = U32(p * 8 / U32(s->bits));
    addr.endAddress = U32((p + bytes) * 8 / U32(s->bits) - 1);
    addr.currentAddress = addr.loopAddress;
  }
  AXSetVoiceAddr(v, &addr);
  if (channel == 0) {
    s->startAddress = addr.loopAddress;
    s->midAddress = (addr.loopAddress + addr.endAddress + 1) / 2;
  }
  AXSetVoiceSrcRatio(v, F32(F32(s->frequency) / F32(kWiialDspRate)));
  AXSetVoiceType(v, s->sourceType == AL_STREAMING ? AX_PB_TYPE_STREAM : AX_PB_TYPE_NORMAL);
  AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
  const AXPBVE ve = {0x8000, 0};
  AXSetVoiceVe(v, &ve);
}

void sourceRewindVoices(TWiialSource* s) {
  for (S32 c = 0; c < 2; c++)
    if (s->voice[c] &&
        (s->axFormat == kAxAdpcm ? adpcmBlock(s, c) != nullptr : s->ringBuffer[c] != nullptr))
      AXSetVoiceCurrentAddr(s->voice[c], dataStartAddress(s, c));
}

void sourceFillBuffer(TWiialSource* s, U32 h) {
  const U32 half = halfBytes(s);
  const U32 at = half * h;
  TWiialBufferEntry* e = s->current;
  TWiialBuffer* b = e ? e->buffer : nullptr;
  U32 filled = 0;
  bool copiedSinceWrap = true;  // a looping queue whose pass reads nothing ends as spent
  while (filled < half) {
    if (!b) {
      for (S32 c = 0; c < 2; c++)
        if (s->ringBuffer[c])
          memset(s->ringBuffer[c] + at + filled, 0, half - filled);
      s->silentBytes += half - filled;
      if (s->silentBytes >= 2 * half) {
        s->silentBytes = 0;
        s->state = AL_STOPPED;
      }
      break;
    }
    U32 n = half - filled;
    if (b->bytesPerChannel - e->offset < n)
      n = b->bytesPerChannel - e->offset;
    for (S32 c = 0; c < 2; c++) {
      U8* ring = s->ringBuffer[c];
      if (!ring)
        continue;
      // A buffer without data (or, for a mono buffer on a stereo source, without this channel)
      // plays silence.
      const U8* src = b->data[0] ? b->data[c] : nullptr;
      if (src)
        memcpy(ring + at + filled, src + e->offset, n);
      else
        memset(ring + at + filled, 0, n);
    }
    e->offset += n;
    copiedSinceWrap = copiedSinceWrap || n > 0;
    if (e->offset >= b->bytesPerChannel) {
      e = e->next;
      if (!e && s->looping && copiedSinceWrap) {
        copiedSinceWrap = false;
        for (TWiialBufferEntry* r = s->queueHead; r; r = r->next)
          r->offset = 0;
        e = s->queueHead;
        s->current = e;
        s->buffersProcessed = 0;
      } else {
        s->current = e;
        s->buffersProcessed++;
      }
      b = e ? e->buffer : nullptr;
    }
    filled += n;
  }
  for (S32 c = 0; c < 2; c++)
    if (s->ringBuffer[c])
      DCFlushRangeNoSync(s->ringBuffer[c] + at, half);
}

void sourceUpdate(TWiialSource* s) {
  if (s->remoteMask) {
    const U16 v = wiialVolume(clampGain(s, s->gain));
    for (S32 c = 0; c < 2; c++) {
      AXVPB* voice = s->voice[c];
      if (!voice)
        continue;
      memset(voice->pb.rmtMix.values, 0, sizeof(voice->pb.rmtMix.values));
      voice->pb.rmtMixerCtrl = 0;
      voice->pb.mixerCtrl = 0;
      for (U32 k = 0; k < 4; k++)
        if (s->remoteMask & (1u << k)) {
          voice->pb.rmtMix.values[AX_RMT_MAIN_SLOT(k)] = v;
          voice->pb.rmtMixerCtrl |= U16(AX_PB_RMTCTRL_MAIN(k));
        }
      voice->pb.mix.vL = voice->pb.mix.vR = 0;
      voice->pb.remote = 1;
      syncMix(voice);
    }
  } else if (s->channels == 1) {
    const U16 v = wiialVolume(clampGain(s, distanceFactor(s) * s->gain));
    if (s->voice[0])
      setMain(s->voice[0], v, v, AX_PB_MIXCTRL_L | AX_PB_MIXCTRL_R);
  } else {
    const U16 v = wiialVolume(clampGain(s, s->gain));
    if (s->voice[0])
      setMain(s->voice[0], v, 0, AX_PB_MIXCTRL_L);
    if (s->voice[1])
      setMain(s->voice[1], 0, v, AX_PB_MIXCTRL_R);
  }
  s->dirty = false;
}

void voiceDropCallback(AXVPB* voice) {
  TWiialSource* s = static_cast<TWiialSource*>(voice->userContext);
  if (!s)
    return;
  const S32 c = s->voice[1] == voice ? 1 : 0;
  if (s->voice[c] != voice)
    return;  // not (or no longer) this source's voice
  g_voiceCount--;
  s->voice[c] = nullptr;
  if (s->ringBuffer[c]) {
    wiialFreeSampleMemory(s->ringBuffer[c]);
    s->ringBuffer[c] = nullptr;
  }
  s->state = AL_STOPPED;
  s->buffersProcessed = s->buffersQueued;
}

void wiialCallback() {
  const OSTime t0 = OSGetTime();
  if (g_context) {
    for (TWiialSource* s = g_context->sources; s; s = s->next) {
      if ((s->state != AL_PLAYING && s->state != AL_PAUSED) || !s->formatKnown)
        sourceReleaseVoices(s);
      if (s->state != AL_PLAYING || !s->formatKnown)
        continue;
      if (s->dirty)
        sourceUpdate(s);
      AXVPB* v = s->voice[0];
      if (!v)
        continue;
      if (s->axFormat == kAxAdpcm) {
        if (v->pb.state == AX_PB_STATE_STOP)
          s->state = AL_STOPPED;
        continue;
      }
      const U32 p = v->pb.addr.currentAddress;
      if (s->nextHalf == 0 && p >= s->midAddress) {
        sourceFillBuffer(s, 0);
        s->nextHalf = 1;
      } else if (s->nextHalf == 1 && p < s->midAddress) {
        sourceFillBuffer(s, 1);
        s->nextHalf = 0;
      }
    }
  }
  SEQRunAudioFrame();
  SYNRunAudioFrame();
  MIXUpdateSettings();
  PPCSync();
  g_axCallbackTicks += U64(OSGetTime() - t0);
  g_axCallbackCount += 1;
}

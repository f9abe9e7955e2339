// The voice mixers: a fast path (decode the frame's source samples in one span per format, then
// interpolate, envelope and sum in tight loops) and the plain reference path (one source sample
// and one output sample at a time through the general code). tests/sdk/ax compares them.
//
// The read state of a voice: `currentAddress` is the next sample to decode; `src.last` holds the
// two decoded samples before it; the output position lies `currentFrac` / 2^32 of the way from
// last[0] to last[1]. Each output sample advances the position by the step (the ratio in 32.32);
// every whole sample crossed shifts one newly decoded sample in. Past a non-looping end the
// decoder gives silence marked as not real; the voice stops at the first output whose last[0]
// is not real, so exactly the data is heard.
#include <string.h>

#include "sdk/ax/ax_local.h"

namespace {

inline s16 readBe16(const u8* p) { return s16(u16(p[0] << 8 | p[1])); }

// Decodes one ADPCM nibble with the voice's current frame state.
inline s16 adpcmSample(AXPBADPCM& d, s32 nibble) {
  const u32 ps = d.pred_scale;
  const s32 c1 = d.a[(ps >> 4) & 7][0];  // a ps high nibble of 8..15 masked: 8 pairs only
  const s32 c2 = d.a[(ps >> 4) & 7][1];
  const s32 scale = 1 << (ps & 15);
  // In 64 bits: two full-range coefficients times full-range history overflow 32 bits (a hostile
  // header can set both), and the clamp below then holds every input to a defined sample.
  const s64 s = (s64(nibble * scale) << 11) + 1024 + s64(c1) * d.yn1 + s64(c2) * d.yn2;
  const s64 q = s >> 11;
  const s16 out = s16(q < -32768 ? -32768 : q > 32767 ? 32767 : q);
  d.yn2 = d.yn1;
  d.yn1 = out;
  return out;
}

inline const u8* bytePtr(const AxWindow& w, u32 byte) { return w.host + (byte - w.loByte); }

// Past the end: loop (with the loop context for a normal ADPCM voice, or the header of the loop
// frame for a streaming one) or mark the voice exhausted. Returns false when exhausted.
bool wrap(AXVPB* v, const AxWindow& w) {
  AXPB& pb = v->pb;
  if (!pb.addr.loopFlag)
    return false;
  pb.addr.currentAddress = pb.addr.loopAddress;
  if (pb.addr.format == AX_PB_FORMAT_ADPCM) {
    if (pb.type == AX_PB_TYPE_NORMAL) {
      pb.adpcm.pred_scale = pb.adpcmLoop.loop_pred_scale;
      pb.adpcm.yn1 = pb.adpcmLoop.loop_yn1;
      pb.adpcm.yn2 = pb.adpcmLoop.loop_yn2;
    } else {
      pb.adpcm.pred_scale = *bytePtr(w, (pb.addr.loopAddress & ~15u) >> 1);
    }
  }
  return true;
}

// One source sample at the decoder's address (reference path); `*real` false past the end.
s16 nextSample(AXVPB* v, const AxWindow& w, bool* real) {
  AXPB& pb = v->pb;
  for (int guard = 0; guard < 4; guard++) {
    u32& a = pb.addr.currentAddress;
    if (a > pb.addr.endAddress) {
      if (!wrap(v, w)) {
        *real = false;
        return 0;
      }
      continue;
    }
    switch (pb.addr.format) {
      case AX_PB_FORMAT_PCM16: {
        const s16 s = readBe16(bytePtr(w, a * 2));
        a++;
        *real = true;
        return s;
      }
      case AX_PB_FORMAT_PCM8: {
        const s16 s = s16(s8(*bytePtr(w, a)) << 8);
        a++;
        *real = true;
        return s;
      }
      default: {
        if ((a & 15) == 0) {  // a frame header: its ps byte, then the frame's first sample
          pb.adpcm.pred_scale = *bytePtr(w, a >> 1);
          a += 2;
          continue;
        }
        const u8 byte = *bytePtr(w, a >> 1);
        const s32 nibble = (a & 1) ? s32(s8(byte << 4)) >> 4 : s32(s8(byte)) >> 4;
        a++;
        *real = true;
        return adpcmSample(pb.adpcm, nibble);
      }
    }
  }
  *real = false;  // an end and a loop that hold no sample at all
  return 0;
}

// Decodes `n` source samples into dst (fast path); returns the index of the first sample that is
// not real (n when all are).
u32 decodeSpan(AXVPB* v, const AxWindow& w, s16* dst, u32 n) {
  AXPB& pb = v->pb;
  u32 done = 0;
  int idle = 0;  // wraps without a sample in between: an empty loop
  while (done < n) {
    u32& a = pb.addr.currentAddress;
    if (a > pb.addr.endAddress) {
      if (idle++ > 2 || !wrap(v, w)) {
        memset(dst + done, 0, (n - done) * sizeof(s16));
        return done;
      }
      continue;
    }
    const u32 before = done;
    switch (pb.addr.format) {
      case AX_PB_FORMAT_PCM16: {
        u32 k = pb.addr.endAddress - a + 1;
        k = k < n - done ? k : n - done;
        const u8* p = bytePtr(w, a * 2);
        for (u32 i = 0; i < k; i++)
          dst[done + i] = readBe16(p + 2 * i);
        done += k;
        a += k;
        break;
      }
      case AX_PB_FORMAT_PCM8: {
        u32 k = pb.addr.endAddress - a + 1;
        k = k < n - done ? k : n - done;
        const u8* p = bytePtr(w, a);
        for (u32 i = 0; i < k; i++)
          dst[done + i] = s16(s8(p[i]) << 8);
        done += k;
        a += k;
        break;
      }
      default: {
        AXPBADPCM& d = pb.adpcm;
        const u32 end = pb.addr.endAddress;
        while (done < n && a <= end) {
          if ((a & 15) == 0) {
            d.pred_scale = *bytePtr(w, a >> 1);
            a += 2;
            continue;
          }
          const u8 byte = *bytePtr(w, a >> 1);
          const s32 nibble = (a & 1) ? s32(s8(byte << 4)) >> 4 : s32(s8(byte)) >> 4;
          dst[done++] = adpcmSample(d, nibble);
          a++;
        }
        break;
      }
    }
    if (done != before)
      idle = 0;
  }
  return n;
}

// Envelope and bus sums of `count` interpolated samples (fast path).
void sumInto(AXVPB* v, const s32* s, u32 count, AxBuses* b) {
  AXPBVE& ve = v->pb.ve;
  s32 vol = ve.currentVolume;
  const s32 delta = ve.currentDelta;
  s16 e[AX_FRAME_SAMPLES];
  if (delta == 0) {
    for (u32 i = 0; i < count; i++)
      e[i] = axClamp16((s[i] * vol) >> 15);
  } else {
    for (u32 i = 0; i < count; i++) {
      e[i] = axClamp16(s32((s64(s[i]) * vol) >> 15));
      vol += delta;
      vol = vol < 0 ? 0 : vol > 0xFFFF ? 0xFFFF : vol;
    }
    ve.currentVolume = u16(vol);
  }
  const s32 vl = (v->dspMixerCtrl & AX_PB_MIXCTRL_L) ? v->dspMix.vL : 0;
  const s32 vr = (v->dspMixerCtrl & AX_PB_MIXCTRL_R) ? v->dspMix.vR : 0;
  if (vl && vr) {
    for (u32 i = 0; i < count; i++) {
      b->left[i] += (e[i] * vl) >> 15;
      b->right[i] += (e[i] * vr) >> 15;
    }
  } else if (vl) {
    for (u32 i = 0; i < count; i++)
      b->left[i] += (e[i] * vl) >> 15;
  } else if (vr) {
    for (u32 i = 0; i < count; i++)
      b->right[i] += (e[i] * vr) >> 15;
  }
  if (v->dspRemote)
    for (int k = 0; k < 4; k++) {
      const s32 vk = (v->dspRmtMixerCtrl & AX_PB_RMTCTRL_MAIN(k)) ? v->dspRmtMix.values[AX_RMT_MAIN_SLOT(k)] : 0;
      if (vk)
        for (u32 i = 0; i < count; i++)
          b->remote[k][i] += (e[i] * vk) >> 15;
    }
}

// The first two samples of a voice whose address was set.
void prime(AXVPB* v, const AxWindow& w) {
  AXPBSRC& src = v->pb.src;
  bool r0, r1;
  src.last[0] = nextSample(v, w, &r0);
  src.last[1] = nextSample(v, w, &r1);
  src.real = u16((r0 ? 1 : 0) | (r1 ? 2 : 0));
  src.primed = 1;
}

}  // namespace

u32 axMixVoiceFast(AXVPB* v, const AxWindow& w, AxBuses* buses) {
  AXPBSRC& src = v->pb.src;
  if (!src.primed)
    prime(v, w);
  const u64 step = axStep(v);
  const u64 start = src.currentFrac;
  const u64 endPos = start + step * AX_FRAME_SAMPLES;
  const u32 n = u32(endPos >> 32);  // samples shifted in over the frame, at most 385
  s16 buf[2 + AX_FRAME_SAMPLES * 4 + 2];
  buf[0] = src.last[0];
  buf[1] = src.last[1];
  u32 firstFake = (src.real & 1) ? ((src.real & 2) ? 2 : 1) : 0;
  const u32 real = decodeSpan(v, w, buf + 2, n);
  if (firstFake == 2)
    firstFake = 2 + real;
  s32 s[AX_FRAME_SAMPLES];
  u32 count = 0;
  u64 pos = start;
  if (v->pb.srcSelect == AX_SRC_TYPE_NONE) {
    count = firstFake < AX_FRAME_SAMPLES ? firstFake : AX_FRAME_SAMPLES;
    for (u32 i = 0; i < count; i++)
      s[i] = buf[i];
  } else {
    for (; count < AX_FRAME_SAMPLES; count++, pos += step) {
      const u32 idx = u32(pos >> 32);
      if (idx >= firstFake)
        break;
      const s32 a = buf[idx], d = s32(buf[idx + 1]) - a;
      s[count] = a + s32((s64(d) * s64(pos & 0xFFFFFFFFu)) >> 32);
    }
  }
  sumInto(v, s, count, buses);
  src.last[0] = buf[n];
  src.last[1] = buf[n + 1];
  src.real = u16((n < firstFake ? 1 : 0) | (n + 1 < firstFake ? 2 : 0));
  src.currentFrac = u32(endPos);
  if (count < AX_FRAME_SAMPLES)
    v->pb.state = AX_PB_STATE_STOP;
  return n;
}

u32 axMixVoiceReference(AXVPB* v, const AxWindow& w, AxBuses* buses) {
  AXPBSRC& src = v->pb.src;
  if (!src.primed)
    prime(v, w);
  const u64 step = axStep(v);
  u32 read = 0;
  for (u32 i = 0; i < AX_FRAME_SAMPLES; i++) {
    if (!(src.real & 1)) {
      v->pb.state = AX_PB_STATE_STOP;
      break;
    }
    s32 s;
    if (v->pb.srcSelect == AX_SRC_TYPE_NONE) {
      s = src.last[0];
    } else {
      const s32 d = s32(src.last[1]) - src.last[0];
      s = src.last[0] + s32((s64(d) * s64(src.currentFrac)) >> 32);
    }
    AXPBVE& ve = v->pb.ve;
    const s16 e = axClamp16(s32((s64(s) * ve.currentVolume) >> 15));
    if (ve.currentDelta) {
      s32 vol = s32(ve.currentVolume) + ve.currentDelta;
      ve.currentVolume = u16(vol < 0 ? 0 : vol > 0xFFFF ? 0xFFFF : vol);
    }
    if (v->dspMixerCtrl & AX_PB_MIXCTRL_L)
      buses->left[i] += (e * s32(v->dspMix.vL)) >> 15;
    if (v->dspMixerCtrl & AX_PB_MIXCTRL_R)
      buses->right[i] += (e * s32(v->dspMix.vR)) >> 15;
    for (int k = 0; k < 4; k++)
      if (v->dspRemote && (v->dspRmtMixerCtrl & AX_PB_RMTCTRL_MAIN(k)))
        buses->remote[k][i] += (e * s32(v->dspRmtMix.values[AX_RMT_MAIN_SLOT(k)])) >> 15;
    const u64 pos = u64(src.currentFrac) + step;
    src.currentFrac = u32(pos);
    for (u32 shift = u32(pos >> 32); shift > 0; shift--) {
      bool real;
      src.last[0] = src.last[1];
      src.last[1] = nextSample(v, w, &real);
      src.real = u16((src.real >> 1) | (real ? 2 : 0));
      read++;
    }
  }
  return read;
}

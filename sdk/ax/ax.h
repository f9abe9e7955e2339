// AX: the audio DSP's voices and mixer.
//
// Frames. AXInit installs the DSP's audio-DMA callback (AIRegisterDMACallback), points the DMA
// at its first output buffer and starts it: from then on one audio frame runs per AI period
// (96 stereo samples, 3 ms at 32,000 Hz; see sdk/ai), holding the interrupt lock, until AXQuit.
// A frame, in order:
//   1. the user callback (AXRegisterCallback);
//   2. every running voice: its sync word's mix bits are applied (below), then 96 output samples
//      are fetched from memory, decoded, sample-rate converted, scaled by the volume envelope and
//      multiplied into the buses: (s x v) >> 15 summed in 32 bits into left, right and the four
//      remote outputs; the voice's addresses advance;
//   3. master volume ((bus x master) >> 15), clamp to 16 bits, written as host-order s16 pairs
//      (left, right) into one of two 384-byte output buffers, which AIInitDMA hands to the DMA;
//   4. the remote outputs: each is low-passed and decimated to 6,000 samples/s (18 samples a
//      frame, each the mean of the 16/3 input samples it covers) and appended to its ring.
// No voice sends to the auxiliary buses; their return volumes are stored and read back only.
// The output buffers lie in MEM1 below the arena (OS_MEM1_SYSTEM_SIZE, sdk/os), so no heap of
// the engine is touched.
//
// Voices. There are AX_MAX_VOICES voice records (AXVPB), owned by the library. AXAcquireVoice
// gives a free one, or else takes the lowest-priority voice whose priority is below the asked
// one (the oldest acquired among equals), after running its drop callback synchronously; else
// null. The caller sets a voice up with the setters below (each takes effect at once) or by
// writing the mix fields of `pb` directly and then setting their sync bits.
//
// Sample memory. Addresses are in sample units of the voice's format counted from the physical
// address (OSCachedToPhysical): nibbles for ADPCM (byte address x 2), 16-bit words for PCM16
// (byte address / 2), bytes for PCM8. The end address is inclusive. PCM16 is big-endian; PCM8 is
// signed. DSP-ADPCM is 8-byte frames: a predictor-and-scale byte ps (coefficient pair
// (ps >> 4) & 7, scale 1 << (ps & 15)) and 14 four-bit signed samples, high nibble first, so the
// nibble addresses 16k and 16k + 1 are a frame's header and never samples. A sample n decodes as
//   s = clamp16((((n x scale) << 11) + 1024 + c1 x yn1 + c2 x yn2) >> 11),  then yn2 = yn1, yn1 = s.
// Past the end address a looping voice goes on at its loop address (the position's fraction is
// kept; an ADPCM voice of type AX_PB_TYPE_NORMAL reloads the loop context there, a streaming one
// keeps its history); any other voice is stopped (state 0) and plays silence.
//
// Safety. Before each frame a running voice's window [min(loop, current), end] must lie inside
// one arena (OSIsArenaRange) with loop and current not past end; otherwise the voice is stopped
// with one OSReport line and plays silence. The mixer reads nothing else. A sample-rate ratio
// that is NaN, negative or above 4 is clamped to 0..4.
//
// Threads. Every call but the two cycle counts takes the interrupt lock itself; the drop and user
// callbacks run holding it. The mixer never allocates.
#ifndef SDK_AX_H
#define SDK_AX_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AX_MAX_VOICES 64
#define AX_PRIORITY_FREE 0   // a voice nobody holds
#define AX_PRIORITY_LOWEST 1
#define AX_PRIORITY_NODROP 31  // the highest: no acquire takes such a voice away
#define AX_FRAME_SAMPLES 96    // stereo samples per frame (3 ms at 32 kHz)
#define AX_FRAME_BYTES (AX_FRAME_SAMPLES * 4)
#define AX_MAX_RATIO 4.0f      // source samples per output sample at most (a 384-sample ring half a frame)

// Run state (`pb.state`).
#define AX_PB_STATE_STOP 0
#define AX_PB_STATE_RUN 1
// Voice type (`pb.type`): what an ADPCM voice does with its decoder history at a loop.
#define AX_PB_TYPE_NORMAL 0  // reloads the loop context (a sample that loops on itself)
#define AX_PB_TYPE_STREAM 1  // keeps the history (a ring filled with a continuing stream)
// Sample formats (`pb.addr.format`).
#define AX_PB_FORMAT_ADPCM 0
#define AX_PB_FORMAT_PCM16 10
#define AX_PB_FORMAT_PCM8 25
// Sample-rate converter (`pb.srcSelect`).
#define AX_SRC_TYPE_NONE 0    // one source sample per output sample; the ratio is not used
#define AX_SRC_TYPE_LINEAR 1  // linear interpolation at the ratio
// Main mixer-control bits (`pb.mixerCtrl`).
#define AX_PB_MIXCTRL_L 0x0001u
#define AX_PB_MIXCTRL_R 0x0002u
// Remote mixer-control bits (`pb.rmtMixerCtrl`): bit 4k sends to remote k's main output.
#define AX_PB_RMTCTRL_MAIN(k) (0x0001u << (4 * (k)))
// Slot of remote k's main volume in `pb.rmtMix.values`; the other three slots of each group of
// four (the remote's auxiliary sends) are stored and not mixed.
#define AX_RMT_MAIN_SLOT(k) (4 * (k))
// Sync bits: a field written directly is taken at the next frame once its bit is set.
#define AX_SYNC_USER_MIXCTRL (1u << 1)
#define AX_SYNC_USER_MIX (1u << 4)
#define AX_SYNC_USER_REMOTE (1u << 23)
#define AX_SYNC_USER_RMTMIXCTRL (1u << 24)
#define AX_SYNC_USER_RMTMIX (1u << 25)

typedef struct AXPBADDR {
  u16 loopFlag;        // 1: past the end, go on at loopAddress
  u16 format;          // AX_PB_FORMAT_*
  u32 loopAddress;     // sample units
  u32 endAddress;      // sample units, inclusive
  u32 currentAddress;  // sample units: the next sample the decoder reads (the interpolator holds
                       // the two before it once the voice has run; see AXPBSRC)
} AXPBADDR;

typedef struct AXPBADPCM {
  s16 a[8][2];    // coefficient pairs (c1, c2), 11 fraction bits
  u16 gain;       // stored only (the DSP's gain is unity for sound data)
  u16 pred_scale; // the current frame's ps byte
  s16 yn1, yn2;   // the decoder's last two samples
} AXPBADPCM;

typedef struct AXPBADPCMLOOP {
  u16 loop_pred_scale;
  s16 loop_yn1, loop_yn2;
} AXPBADPCMLOOP;

typedef struct AXPBSRC {
  u64 ratio;           // source samples per output sample, 32.32 fixed point (AXSetVoiceSrcRatio)
  u32 currentFrac;     // the read position's fraction, 32 bits
  s16 last[2];         // the two decoded samples the position lies between (older first)
  u16 primed;          // last[] are filled (cleared by the address setters: the next frame
                       // decodes two samples at currentAddress first)
  u16 real;            // bit k: last[k] is data, not the silence past a non-looping end
} AXPBSRC;

typedef struct AXPBVE {
  u16 currentVolume;  // 0x8000 = unity
  s16 currentDelta;   // added after each output sample (the sum clamped to 0..0xFFFF)
} AXPBVE;

typedef struct AXPBMIX {
  u16 vL, vR;  // main left and right volumes, 0x8000 = unity
} AXPBMIX;

typedef struct AXPBRMTMIX {
  u16 values[16];  // four per remote; AX_RMT_MAIN_SLOT(k) is remote k's main volume
} AXPBRMTMIX;

// The parameter block of one voice. The mixer reads the fields the comments name; the mix part
// (mixerCtrl, mix, remote, rmtMixerCtrl, rmtMix) is read from the copy the library takes when
// the matching sync bits are set, so a half-written mix is never heard.
typedef struct AXPB {
  u16 state;         // AX_PB_STATE_*
  u16 type;          // AX_PB_TYPE_*
  u16 srcSelect;     // AX_SRC_TYPE_*
  u16 mixerCtrl;     // AX_PB_MIXCTRL_* (sync bit AX_SYNC_USER_MIXCTRL)
  AXPBMIX mix;       // (AX_SYNC_USER_MIX)
  u16 remote;        // remote outputs on (1) or off (0) (AX_SYNC_USER_REMOTE)
  u16 rmtMixerCtrl;  // AX_PB_RMTCTRL_MAIN(k) (AX_SYNC_USER_RMTMIXCTRL)
  AXPBRMTMIX rmtMix; // (AX_SYNC_USER_RMTMIX)
  AXPBVE ve;
  AXPBADDR addr;
  AXPBADPCM adpcm;
  AXPBADPCMLOOP adpcmLoop;
  AXPBSRC src;
} AXPB;

struct AXVPB;
typedef void (*AXVoiceCallback)(struct AXVPB* voice);
typedef void (*AXUserCallback)(void);

typedef struct AXVPB {
  AXPB pb;
  u32 sync;                  // AX_SYNC_USER_* bits pending for the next frame
  u32 priority;              // 0 free, 1..31 held
  AXVoiceCallback callback;  // the drop callback given to AXAcquireVoice
  void* userContext;         // the context given to AXAcquireVoice
  u32 index;                 // 0..AX_MAX_VOICES-1
  // Library state: the mix copy the mixer reads, the acquire order and the report flag.
  u16 dspMixerCtrl, dspRemote, dspRmtMixerCtrl;
  AXPBMIX dspMix;
  AXPBRMTMIX dspRmtMix;
  u64 acquired;
  u32 reported;
} AXVPB;

// Starts the library and the audio DMA (see above); a second call does nothing.
void AXInit(void);
// Stops the DMA and frees every voice (no drop callbacks); the user callback is removed.
void AXQuit(void);
BOOL AXIsInit(void);
// Installs the per-frame callback and returns the previous one (null when none).
AXUserCallback AXRegisterCallback(AXUserCallback callback);

// Priority 1..31 (others: null). See above for the stealing rule.
AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback dropCallback, void* userContext);
// Stops the voice and gives it back (null or a free voice: nothing).
void AXFreeVoice(AXVPB* voice);
// 1..31; others are ignored.
void AXSetVoicePriority(AXVPB* voice, u32 priority);

// The setters take effect at once (the next frame mixes with them). Null does nothing.
void AXSetVoiceState(AXVPB* voice, u16 state);
void AXSetVoiceType(AXVPB* voice, u16 type);
void AXSetVoiceSrcType(AXVPB* voice, u32 type);
// Ratio = source rate / 32,000; NaN, negative and above AX_MAX_RATIO are clamped to 0..4.
void AXSetVoiceSrcRatio(AXVPB* voice, f32 ratio);
// Sets the addressing and restarts the read position at its current address (fraction 0).
void AXSetVoiceAddr(AXVPB* voice, const AXPBADDR* addr);
void AXSetVoiceCurrentAddr(AXVPB* voice, u32 address);
void AXSetVoiceLoopAddr(AXVPB* voice, u32 address);
void AXSetVoiceEndAddr(AXVPB* voice, u32 address);
void AXSetVoiceLoop(AXVPB* voice, u16 loop);
void AXSetVoiceAdpcm(AXVPB* voice, const AXPBADPCM* adpcm);
void AXSetVoiceAdpcmLoop(AXVPB* voice, const AXPBADPCMLOOP* loop);
void AXSetVoiceVe(AXVPB* voice, const AXPBVE* ve);
// Main and remote mixes, taken at once (as the direct writes are once their sync bits are set).
void AXSetVoiceMix(AXVPB* voice, u16 mixerCtrl, const AXPBMIX* mix);
void AXSetVoiceRmtOn(AXVPB* voice, u16 on);
void AXSetVoiceRmtMix(AXVPB* voice, u16 rmtMixerCtrl, const AXPBRMTMIX* mix);

// Master and auxiliary return volumes, 0x8000 = unity gain.
u16 AXGetMasterVolume(void);
void AXSetMasterVolume(u16 volume);
u16 AXGetAuxAReturnVolume(void);
u16 AXGetAuxBReturnVolume(void);
u16 AXGetAuxCReturnVolume(void);
void AXSetAuxAReturnVolume(u16 volume);
void AXSetAuxBReturnVolume(u16 volume);
void AXSetAuxCReturnVolume(u16 volume);

// DSP cycles of the last frame, estimated from its running voices (a fixed cost per voice and
// per source sample read), and the frame's budget. These two take no lock: the heap report calls
// them holding the allocator lock, which must never be held while taking the interrupt lock
// (the interrupt lock comes first: the sound device frees rings inside the audio frame).
u32 AXGetDspCycles(void);
u32 AXGetMaxDspCycles(void);

// ---- Remote outputs -----------------------------------------------------------------------------
// Each remote channel 0-3 has a ring of its output, 6,000 samples/s of signed 16-bit mono:
// every frame appends 18 samples. A ring keeps its newest 480 samples; older ones are dropped.
#define AX_RMT_SAMPLES_PER_FRAME 18
#define AX_RMT_RING_SAMPLES 480

// Copies up to `samples` of the channel's ring, oldest first, without taking them; returns the
// count copied (0 for a bad channel, a null buffer or a negative count). Any thread.
s32 AXRmtGetSamples(s32 chan, s16* buffer, s32 samples);
// Takes `samples` (at most what each ring holds) from every channel's ring; returns the largest
// count taken. Any thread.
s32 AXRmtAdvancePtr(s32 samples);

// ---- Host controls (tests, tools) ---------------------------------------------------------------

// Replaces what a frame appends to a channel's ring (`count` samples into `out`); null: the mix.
// Called inside the frame, holding the interrupt lock.
typedef void (*HostAxRemoteSource)(s32 chan, s16* out, u32 count);
void hostAxSetRemoteSource(HostAxRemoteSource source);
// Empties every ring.
void hostAxResetRemotes(void);
// Runs one audio frame as the DMA interrupt would (user callback, mix, output buffer), without
// handing the buffer to the output back ends.
void hostAxRunFrame(void);
// Copies the last frame's output buffer: 96 (left, right) pairs.
void hostAxLastFrame(s16 out[AX_FRAME_SAMPLES * 2]);
// Selects the plain per-sample reference mixer (TRUE) or the fast one; the default is the fast
// one unless built with KALVO_REFERENCE_PATHS. Both give the same samples.
void hostAxUseReferenceMixer(BOOL reference);

#ifdef __cplusplus
}
#endif

#endif

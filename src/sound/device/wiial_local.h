// The sound device's records and internal operations, shared by its files.
//
// Records are plain structures from operator new, in doubly linked lists whose new members go at
// the head. Queue entries come from a unit heap in MEM2 (`g_bufferEntryHeap`): on this 64-bit host
// an entry is two pointers and an offset, 24 bytes, and the pool keeps the console's 1,018.
//
// Locking: every function here but the buffer helpers runs holding the interrupt lock (the entry
// points take it; the callback runs inside it). Statistics that the heap report reads without
// any lock are atomics.
#ifndef KALVO_SOUND_DEVICE_WIIAL_LOCAL_H
#define KALVO_SOUND_DEVICE_WIIAL_LOCAL_H

#include <atomic>

#include "sdk/ax/ax.h"
#include "sdk/mem/mem.h"
#include "sound/device/wiial.h"

struct TWiialBuffer;
struct TWiialSource;

struct TWiialDevice {
  TWiialContext* contexts = nullptr;
};

struct TWiialContext {
  TWiialContext* next = nullptr;
  TWiialContext* prev = nullptr;
  TWiialDevice* device = nullptr;
  TWiialBuffer* buffers = nullptr;
  TWiialSource* sources = nullptr;
  F32 listenerPosition[3] = {0, 0, 0};
  F32 listenerVelocity[3] = {0, 0, 0};  // stored and read back only
  F32 listenerAt[3] = {0, 0, -1};       // orientation: stored only
  F32 listenerUp[3] = {0, 1, 0};
  F32 listenerGain = 1.0f;  // stored and read back; not in the mix
  ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
};

// Sample formats of the DSP (sdk/ax).
enum : S32 {
  kAxAdpcm = AX_PB_FORMAT_ADPCM,
  kAxPcm16 = AX_PB_FORMAT_PCM16,
  kAxPcm8 = AX_PB_FORMAT_PCM8
};

struct TWiialBuffer {
  TWiialBuffer* next = nullptr;
  TWiialBuffer* prev = nullptr;
  U32 name = 0;
  U8* data[2] = {nullptr, nullptr};  // channel 0 and 1 (null for mono), both in one allocation
  S32 axFormat = 0;
  U32 bytesPerChannel = 0;
  U32 allocatedSize = 0;
  U32 frequency = 0;
  S32 bits = 0;      // 4, 8 or 16
  S32 channels = 0;  // 1 or 2; 0 while the buffer holds no data
  S32 refCount = 0;  // queue entries, over all sources, that hold this buffer
};

// One entry of a source's queue (24 bytes here, 12 on the console).
struct TWiialBufferEntry {
  TWiialBuffer* buffer;
  U32 offset;  // bytes of each channel of the buffer already read
  TWiialBufferEntry* next;
};
static_assert(sizeof(TWiialBufferEntry) == 24, "two pointers and an offset on a 64-bit host");

struct TWiialSource {
  TWiialSource* next = nullptr;
  TWiialSource* prev = nullptr;
  U32 name = 0;
  TWiialBufferEntry* queueHead = nullptr;
  TWiialBufferEntry* queueTail = nullptr;
  TWiialBufferEntry* current = nullptr;  // where the next samples are read; null once spent
  AXVPB* voice[2] = {nullptr, nullptr};
  U8* ringBuffer[2] = {nullptr, nullptr};  // PCM only: 768 samples per voice
  U32 buffersQueued = 0;
  U32 buffersProcessed = 0;
  U32 startAddress = 0, midAddress = 0;  // channel 0's DSP addresses: first sample, second half
  U32 silentBytes = 0;                   // per channel, since the queue ran out
  U32 nextHalf = 0;                      // ring half refilled next
  F32 position[3] = {0, 0, 0};
  F32 velocity[3] = {0, 0, 0};   // stored only
  F32 direction[3] = {0, 0, 0};  // stored only
  ALenum sourceType = AL_UNDETERMINED;
  ALenum state = AL_INITIAL;
  F32 coneInnerAngle = 360.0f;  // cones, pitch, max distance: stored and read back only
  F32 coneOuterAngle = 360.0f;
  F32 pitch = 1.0f;
  F32 gain = 1.0f;
  F32 minGain = 0.0f;
  F32 maxGain = 1.0f;
  F32 maxDistance = 1000000.0f;
  F32 rolloffFactor = 1.0f;
  F32 coneOuterGain = 0.0f;  // OpenAL's default
  F32 referenceDistance = 1.0f;
  U32 remoteMask = 0;  // bit k: plays on the speaker of remote k instead of the television
  S32 axFormat = 0, frequency = 0, bits = 0,
      channels = 0;  // from the first queued buffer with data
  bool looping = false;
  bool relative = false;
  bool dirty = true;  // volumes must be written to the voices again
  bool formatKnown = false;
};

// ---- Device-wide state
// ----------------------------------------------------------------------------

constexpr U32 kWiialEntryCount = 1018;
constexpr U32 kWiialRingSamples = 768;  // per voice; two halves of 384
constexpr U32 kWiialHalfSamples = kWiialRingSamples / 2;
constexpr U32 kWiialDspRate = 32000;

extern TWiialContext* g_context;
extern ALenum g_error;
extern U32 g_alBufferName;
extern U32 g_alSourceName;
extern MEMHeapHandle g_bufferEntryHeap;
extern std::atomic<S32> g_bufferMemUsed;
extern std::atomic<S32> g_bufferCount;
extern std::atomic<S32> g_sourceCount;
// Tests: alGenSources refuses (AL_INVALID_VALUE, nothing made) a request that would hold more
// than this many sources at once; 0, the default, sets no limit.
extern S32 g_sourceLimit;
extern std::atomic<S32> g_voiceCount;
extern std::atomic<U64> g_axCallbackTicks;
extern std::atomic<U64> g_axCallbackCount;

inline void wiialSetError(ALenum error) { g_error = error; }

// Holds the interrupt lock for a scope.
class WiialLock {
public:
  WiialLock();
  ~WiialLock();
  WiialLock(const WiialLock&) = delete;
  WiialLock& operator=(const WiialLock&) = delete;

private:
  BOOL mLevel;
};

// Memory the DSP reads (sample data, rings): 32-byte aligned console memory. Exhaustion stops
// the console. Freeing may run at interrupt level (the allocator's lock comes after the
// interrupt lock).
void* wiialAllocSampleMemory(U32 bytes);
// The same for buffer data whose size a file chose: null when the memory has no room.
void* wiialTryAllocSampleMemory(U32 bytes);
void wiialFreeSampleMemory(void* p);

// ---- Lookups (current context) ------------------------------------------------------------------

TWiialBuffer* wiialFindBuffer(U32 name);
TWiialSource* wiialFindSource(U32 name);

// ---- Buffers
// --------------------------------------------------------------------------------------

void bufferDelete(TWiialContext* context, TWiialBuffer* buffer);

// ---- Sources, queues and voices ----------------------------------------------------------------

void sourceDelete(TWiialContext* context, TWiialSource* source);
void sourceDeleteBufferQueue(TWiialSource* source);
void sourceRewindQueue(TWiialSource* source);
// Appends one buffer (the caller has checked that the pool has an entry), then brings the voices
// in line unless `refresh` is false (a list queued in one call refreshes once, after its last).
void sourceQueueBuffer(TWiialSource* source, TWiialBuffer* buffer, bool refresh = true);
void sourceRefreshVoices(TWiialSource* source);
void sourceAcquireVoice(TWiialSource* source, S32 channel);
void sourceReleaseVoices(TWiialSource* source);
// Moves each voice back to the start of its own data (a restart while playing).
void sourceRewindVoices(TWiialSource* source);
void sourceFillBuffer(TWiialSource* source, U32 half);
void sourceUpdate(TWiialSource* source);
void voiceDropCallback(AXVPB* voice);
void wiialCallback();

// The volume of a gain: g x 32768 truncated toward zero, clamped to 0..65535.
U16 wiialVolume(F32 gain);
// The sample count of an ADPCM channel block of `bytes` bytes, clamped to what its frames hold.
U32 wiialAdpcmSamples(const U8* block, U32 bytes);

#endif

// The device and its contexts, the listener, errors and strings.
#include <string.h>

#include "platform/memory.h"
#include "sdk/ai/ai.h"
#include "sdk/mix/mix.h"
#include "sdk/os/os.h"
#include "sdk/seq/seq.h"
#include "sdk/syn/syn.h"
#include "sound/device/wiial_local.h"

// Opens and closes the one sound device, keeps its list of contexts, and serves the listener,
// distance model, string and error calls. alcOpenDevice starts the mixer, synth and sequencer
// libraries, sets up the pool of queue entries and then registers the frame callback;
// alcCloseDevice takes these down again. A created context must also be made current before
// listener calls work, since they act on g_context. Listener changes are stored and flagged here,
// and the callback turns them into volumes at a later frame. WiialLock keeps that callback out
// while lists and listener fields change.
TWiialContext* g_context = nullptr;
// Holds an error until alGetError reads and clears it.
ALenum g_error = AL_NO_ERROR;
// Names start at 1 because the find functions treat 0 as no object.
U32 g_alBufferName = 1;
U32 g_alSourceName = 1;
// Non-null also means that a device is open: alcOpenDevice refuses to run while this is set.
MEMHeapHandle g_bufferEntryHeap = nullptr;
// The counters are atomic because wiialDumpMem reads them without taking the interrupt lock.
std::atomic<S32> g_bufferMemUsed{0};
std::atomic<S32> g_bufferCount{0};
std::atomic<S32> g_sourceCount{0};
// alGenSources enforces this only when it is above 0, so the initial 0 means no limit.
S32 g_sourceLimit = 0;
std::atomic<S32> g_voiceCount{0};
// Total ticks spent in wiialCallback; the report divides them by the call count, so 3000 ticks
// over 10 calls give an average of 300.
std::atomic<U64> g_axCallbackTicks{0};
std::atomic<U64> g_axCallbackCount{0};

namespace {

// The block under g_bufferEntryHeap, kept so that alcCloseDevice can free it after destroying the
// heap built in it.
void* gEntryPoolMemory = nullptr;

}  // namespace

// Keeps the previous interrupt level and restores it on destruction, so locks nest: alcCloseDevice
// holds one while alcDestroyContext takes another, and the inner release does not enable
// interrupts early.
WiialLock::WiialLock() : mLevel(OSDisableInterrupts()) {}
WiialLock::~WiialLock() { OSRestoreInterrupts(mLevel); }

// Host-heap builds (sanitizers) send _wiiAlloc to the host heap, which the DSP cannot address:
// there the sample memory comes from the MEM2 arena heap, which those builds keep for device
// memory.
void* wiialAllocSampleMemory(U32 bytes) {
#if KALVO_HOST_HEAP
  return wiiAllocDeviceMem2(bytes);
#else
  return _wiiAlloc(bytes, __FILE__, __LINE__);
#endif
}

void* wiialTryAllocSampleMemory(U32 bytes) {
#if KALVO_HOST_HEAP
  // Compares the size rounded up to a multiple of 32 with the largest free block, so a request
  // that does not fit returns null before the allocator is called. For 100 bytes, (100 + 31) & ~31
  // is 128.
  if (MEMGetAllocatableSizeForExpHeapEx(wiiGetMem2Heap(), 32) < ((bytes + 31) & ~31u))
    return nullptr;
  return wiiAllocDeviceMem2(bytes);
#else
  return _wiiTryAlloc(bytes, __FILE__, __LINE__);
#endif
}

void wiialFreeSampleMemory(void* p) {
#if KALVO_HOST_HEAP
  wiiFreeDeviceMem2(p);
#else
  _wiiFree(p, __FILE__, __LINE__);
#endif
}

// Walks the current context's list, so a buffer of another context is not found. The caller must
// hold the lock for as long as it uses the result.
TWiialBuffer* wiialFindBuffer(U32 name) {
  if (!g_context || name == 0)
    return nullptr;
  for (TWiialBuffer* b = g_context->buffers; b; b = b->next)
    if (b->name == name)
      return b;
  return nullptr;
}

TWiialSource* wiialFindSource(U32 name) {
  if (!g_context || name == 0)
    return nullptr;
  for (TWiialSource* s = g_context->sources; s; s = s->next)
    if (s->name == name)
      return s;
  return nullptr;
}

// ---- Device -------------------------------------------------------------------------------------

ALCdevice* alcOpenDevice(const char* /*deviceName*/) {
  if (g_bufferEntryHeap)
    return nullptr;  // one device per program: the pool and the callback are the device's
  TWiialDevice* device = new TWiialDevice;
  AISetDSPSampleRate(AI_SAMPLERATE_32KHZ);
  MIXInit();
  SYNInit();
  SEQInit();
  // The pool: the unit heap's head, then exactly kWiialEntryCount entries.
  const s32 align = alignof(TWiialBufferEntry);
  // sizeof is a multiple of the alignment, so the entries pack without gaps and the size is the
  // head plus the count times the entry size. The block count is checked below, as the queue code
  // relies on the pool's free count.
  const U32 bytes = MEMGetUnitHeapHeadSize(align) + kWiialEntryCount * sizeof(TWiialBufferEntry);
  gEntryPoolMemory = _wiiAllocFromMem2(bytes, 0, __FILE__, __LINE__);
  g_bufferEntryHeap =
      MEMCreateUnitHeapEx(gEntryPoolMemory, bytes, sizeof(TWiialBufferEntry), align, 0);
  if (MEMGetMemBlockCountForUnitHeap(g_bufferEntryHeap) != kWiialEntryCount)
    OSPanic(__FILE__, __LINE__, "wiial: the queue entry pool holds %u entries, not %u",
            MEMGetMemBlockCountForUnitHeap(g_bufferEntryHeap), kWiialEntryCount);
  // Comes after the library set-up and the pool, because wiialCallback runs SEQ, SYN and MIX on
  // each call.
  AXRegisterCallback(wiialCallback);
  wiiSetHeapSoundReportHook(wiialDumpMem);
  return device;
}

ALboolean alcCloseDevice(ALCdevice* device) {
  if (!device)
    return AL_FALSE;
  {
    // Held until the callback is unregistered, so no audio frame sees half-destroyed contexts or a
    // missing pool.
    WiialLock lock;
    // alcDestroyContext unlinks the list's head, so the loop moves on by itself. It must finish
    // before the pool goes, because deleting a source returns its queue entries there.
    while (device->contexts)
      alcDestroyContext(device->contexts);
    delete device;
    MEMDestroyUnitHeap(g_bufferEntryHeap);
    // Allows alcOpenDevice to succeed again.
    g_bufferEntryHeap = nullptr;
    _wiiFree(gEntryPoolMemory, __FILE__, __LINE__);
    gEntryPoolMemory = nullptr;
    AXRegisterCallback(nullptr);
  }
  wiiSetHeapSoundReportHook(nullptr);
  // Shut down in the reverse order of alcOpenDevice, and only once the callback that runs these
  // libraries is gone.
  SEQQuit();
  SYNQuit();
  MIXQuit();
  return AL_TRUE;
}

ALCcontext* alcCreateContext(ALCdevice* device, const ALint* /*attributes*/) {
  if (!device)
    return nullptr;
  TWiialContext* c = new TWiialContext;
  c->device = device;
  WiialLock lock;  // the device's list is walked by alcCloseDevice only, but keep it whole
  // Linked in at the head of the list. The new context is not current until alcMakeContextCurrent
  // is called.
  c->next = device->contexts;
  if (c->next)
    c->next->prev = c;
  device->contexts = c;
  return c;
}

ALboolean alcMakeContextCurrent(ALCcontext* context) {
  WiialLock lock;
  // Null is accepted and leaves no current context; listener calls then report
  // AL_INVALID_OPERATION. The callback services only the sources of the context set here.
  g_context = context;
  return AL_TRUE;
}

ALCcontext* alcGetCurrentContext() { return g_context; }

void alcDestroyContext(ALCcontext* context) {
  if (!context)
    return;
  WiialLock lock;
  // Sources first: their queues hold the buffers' references. Both lists go whole.
  while (context->sources)
    sourceDelete(context, context->sources);
  while (context->buffers)
    bufferDelete(context, context->buffers);
  // With both lists empty, the context is unlinked from the device. A context without a
  // predecessor is the head, so the device's pointer moves to the next one.
  TWiialDevice* device = context->device;
  if (context->prev)
    context->prev->next = context->next;
  else if (device && device->contexts == context)
    device->contexts = context->next;
  if (context->next)
    context->next->prev = context->prev;
  // Cleared before the delete and under the lock, so the callback finds null and not a freed
  // context.
  if (g_context == context)
    g_context = nullptr;
  delete context;
}

// ---- Listener -----------------------------------------------------------------------------------

namespace {

// Needs a current context. The callback calls sourceUpdate for a flagged source only while it
// plays, so a paused source keeps its flag until it resumes.
void markAllDirty() {
  for (TWiialSource* s = g_context->sources; s; s = s->next)
    s->dirty = true;
}

}  // namespace

void alListenerf(ALenum parameter, ALfloat value) {
  WiialLock lock;
  if (!g_context)
    return wiialSetError(AL_INVALID_OPERATION);
  // Gain is the one scalar listener parameter; anything else is reported as an error, whereas the
  // vector setters ignore an unknown parameter.
  if (parameter != AL_GAIN)
    return wiialSetError(AL_INVALID_NAME);
  g_context->listenerGain = value;
  markAllDirty();
}

void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
  const ALfloat v[3] = {x, y, z};
  WiialLock lock;
  if (!g_context)
    return wiialSetError(AL_INVALID_OPERATION);
  if (parameter == AL_POSITION)
    memcpy(g_context->listenerPosition, v, sizeof(v));
  else if (parameter == AL_VELOCITY)
    memcpy(g_context->listenerVelocity, v, sizeof(v));
  else
    return;
  markAllDirty();
}

void alListenerfv(ALenum parameter, const ALfloat* values) {
  WiialLock lock;
  if (!g_context)
    return wiialSetError(AL_INVALID_OPERATION);
  if (!values)
    return;
  if (parameter == AL_POSITION)
    memcpy(g_context->listenerPosition, values, 3 * sizeof(F32));
  else if (parameter == AL_VELOCITY)
    memcpy(g_context->listenerVelocity, values, 3 * sizeof(F32));
  else if (parameter == AL_ORIENTATION) {
    // Orientation takes six floats: the first three are the "at" vector and the last three the
    // "up" vector. The other parameters read only three.
    memcpy(g_context->listenerAt, values, 3 * sizeof(F32));
    memcpy(g_context->listenerUp, values + 3, 3 * sizeof(F32));
  } else
    return;
  markAllDirty();
}

void alGetListeneri(ALenum /*parameter*/, ALint* /*value*/) {
  WiialLock lock;
  if (!g_context)
    wiialSetError(AL_INVALID_OPERATION);
}

void alGetListenerf(ALenum parameter, ALfloat* value) {
  WiialLock lock;
  if (!g_context)
    return wiialSetError(AL_INVALID_OPERATION);
  if (parameter == AL_GAIN && value)
    *value = g_context->listenerGain;
}

void alGetListener3f(ALenum parameter, ALfloat* x, ALfloat* y, ALfloat* z) {
  WiialLock lock;
  if (!g_context)
    return wiialSetError(AL_INVALID_OPERATION);
  // An unknown parameter selects null, and then nothing is written. All three output pointers must
  // be given, or none is filled.
  const F32* v = parameter == AL_POSITION   ? g_context->listenerPosition
                 : parameter == AL_VELOCITY ? g_context->listenerVelocity
                                            : nullptr;
  if (!v || !x || !y || !z)
    return;
  *x = v[0];
  *y = v[1];
  *z = v[2];
}

void alDistanceModel(ALenum model) {
  WiialLock lock;
  if (!g_context)
    return wiialSetError(AL_INVALID_OPERATION);
  // The range test relies on the six models having consecutive values, 0xD001 to 0xD006. Any other
  // value is ignored without an error. Of the accepted models, only AL_INVERSE_DISTANCE makes
  // distanceFactor return something other than 1.
  if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED)) {
    g_context->distanceModel = model;
    markAllDirty();
  }
}

// ---- Other --------------------------------------------------------------------------------------

void alEnable(ALenum /*capability*/) {}

// The results are string literals, so the caller must not free or change them. An unknown
// parameter gives null and sets no error.
const ALchar* alGetString(ALenum parameter) {
  switch (parameter) {
    case AL_VENDOR:
      return "Kestro Games";
    case AL_VERSION:
      return "1.1 (wiigl version 0.1)";
    case AL_RENDERER:
      return "Wii AX Library";
    case AL_EXTENSIONS:
      return "";
    default:
      return nullptr;
  }
}

// Reads and clears under one lock, so an error set by the callback's thread cannot fall between
// the two steps and be lost. A second call straight after returns AL_NO_ERROR.
ALenum alGetError() {
  WiialLock lock;
  const ALenum e = g_error;
  g_error = AL_NO_ERROR;
  return e;
}

namespace Audio {
// Succeeds without touching the device; alcOpenDevice does the real set-up.
bool OpenALDLLInit() { return true; }
void OpenALDLLShutdown() {}
}  // namespace Audio

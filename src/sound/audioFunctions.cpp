// Start-up and shutdown of the sound layer, and its script functions. Scripts name device
// parameters by text, looked up in one table with a mask of what the function may take.
#include <string.h>

#include "console/console.h"
#include "console/simBase.h"
#include "math/mMathFn.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "sound/audio_local.h"

namespace {

// Set once the first successful OpenALInitDriver has registered the file types, so a later
// re-initialisation does not register them again.
bool sExtensionsRegistered = false;

// What a parameter name admits.
enum : U32 {
  // One bit group says what the name applies to (Source, Listener, Context), one which way it may
  // go (Get, Set) and one the shape of the value. A script function combines one bit of each group
  // it cares about into the mask for getEnum.
  Source = 0x001,
  Listener = 0x002,
  Context = 0x004,
  Get = 0x010,
  Set = 0x020,
  Int = 0x040,
  Float = 0x080,
  Float3 = 0x100,
  Float6 = 0x200,
};

// flags holds the enum bits above, written as a plain hex number in the table.
struct ParameterName {
  const char* name;
  S32 value;
  U32 flags;
};

// Read the masks bit by bit: 0xB3 is Float, Set, Get, Listener and Source, while 0xB1 is the same
// without Listener. 0x133 is a Float3 for source and listener, 0x71 an Int for sources, 0x14 a
// Context string that can only be read. A new row needs the right bits, or the script functions
// will refuse its name.
const ParameterName kParameters[] = {
    {"AL_GAIN", AL_GAIN, 0xB3},
    {"AL_GAIN_LINEAR", AL_GAIN_LINEAR, 0xB3},
    {"AL_PITCH", AL_PITCH, 0xB1},
    {"AL_REFERENCE_DISTANCE", AL_REFERENCE_DISTANCE, 0xB1},
    {"AL_MAX_DISTANCE", AL_MAX_DISTANCE, 0xB1},
    {"AL_CONE_OUTER_GAIN", AL_CONE_OUTER_GAIN, 0xB1},
    {"AL_POSITION", AL_POSITION, 0x133},
    {"AL_DIRECTION", AL_DIRECTION, 0x131},
    {"AL_VELOCITY", AL_VELOCITY, 0x133},
    {"AL_ORIENTATION", AL_ORIENTATION, 0x222},
    {"AL_CONE_INNER_ANGLE", AL_CONE_INNER_ANGLE, 0x71},
    {"AL_CONE_OUTER_ANGLE", AL_CONE_OUTER_ANGLE, 0x71},
    {"AL_LOOPING", AL_LOOPING, 0x71},
    {"AL_VENDOR", AL_VENDOR, 0x14},
    {"AL_VERSION", AL_VERSION, 0x14},
    {"AL_RENDERER", AL_RENDERER, 0x14},
    {"AL_EXTENSIONS", AL_EXTENSIONS, 0x14},
};

// The first row whose name equals the text (any case) and whose flags hold every bit of the
// mask; -1 for none.
S32 getEnum(const char* name, U32 mask) {
  // A name that matches but lacks a bit is refused like an unknown one. "AL_DIRECTION" asked for
  // with Listener, Set and Float3 (0x122) has flags 0x131, and 0x131 & 0x122 is 0x120, so the
  // result is -1.
  for (const ParameterName& p : kParameters)
    if (dStricmp(p.name, name) == 0 && (p.flags & mask) == mask)
      return p.value;
  return -1;
}

// Handles go out to scripts as S32, so one with its top bit set is written as a negative number.
// Parsing it as signed and casting back restores the same bits.
U32 handleArg(const char* text) { return U32(dAtoi(text)); }

// A transform with no rotation: the position goes into column 3, the same column
// alxListenerMatrixF reads the listener's position from.
MatrixF at(F32 x, F32 y, F32 z) {
  MatrixF m(true);
  m.setColumn(3, Point3F(x, y, z));
  return m;
}

// A point given from argv[first] on as one text "x y z" (argc == first + 1) or as three numbers
// (argc == first + 3); false for any other count, the point left as it is.
bool readPoint(S32 argc, const char** argv, S32 first, F32* x, F32* y, F32* z) {
  if (argc == first + 1) {
    // The count of numbers found is not checked, so a short text still returns true. The callers
    // set x, y and z to 0 beforehand for that reason.
    dSscanf(argv[first], "%g %g %g", x, y, z);
    return true;
  }
  if (argc == first + 3) {
    *x = dAtof(argv[first]);
    *y = dAtof(argv[first + 1]);
    *z = dAtof(argv[first + 2]);
    return true;
  }
  return false;
}

// "%7.3f %7.3f %7.3f" in the return buffer.
const char* threeFloats(F32 x, F32 y, F32 z) {
  // The text lives in the console's return buffer, so nobody here frees it. The width of 7 pads
  // short numbers: 1 is written as two spaces and "1.000".
  char* buffer = Con::getReturnBuffer(64);
  dSprintf(buffer, 64, "%7.3f %7.3f %7.3f", x, y, z);
  return buffer;
}

}  // namespace

// ---- Start-up and shutdown ------------------------------------------------------------------------

namespace Audio {

// Can be called again at any time, because it first tears down whatever an earlier call set up.
// When it fails before the sources are made, what was already opened stays in gAlx until the next
// OpenALShutdown.
bool OpenALInit() {
  OpenALShutdown();
  if (!OpenALDLLInit())
    return false;
  gAlx.device = alcOpenDevice(nullptr);
  if (!gAlx.device)
    return false;
  gAlx.context = alcCreateContext(gAlx.device, nullptr);
  if (!gAlx.context)
    return false;
  alcMakeContextCurrent(gAlx.context);
  // Drops any older error, so that the check in the loop below sees only what alGenSources
  // reports.
  alGetError();
  // alGenSources gives all the sources asked for or none, so the request shrinks by one until the
  // device accepts it. If kMaxSlots is refused and one fewer is accepted, the layer runs with
  // kMaxSlots - 1 slots.
  for (gAlx.requestSources = kMaxSlots;;) {
    alGenSources(ALsizei(gAlx.requestSources), gAlx.source);
    if (alGetError() == AL_NO_ERROR)
      break;
    // Not even one source could be made. numSources is still 0 from the shutdown at the top, so
    // this shutdown deletes no sources but does close the context and device.
    if (--gAlx.requestSources == 0) {
      OpenALShutdown();
      return false;
    }
  }
  gAlx.numSources = gAlx.requestSources;
  // Covers the whole array and not just numSources, so slots without a device source also read as
  // free.
  for (U32 i = 0; i < kMaxSlots; i++) {
    gAlx.handle[i] = 0;
    gAlx.asyncPending[i] = false;
  }
  // Each channel starts at full volume, so channel settings from before a re-initialisation are
  // lost.
  for (F32& v : gAlx.audioTypeVolume)
    v = 1.0f;
  alGetError();
  alEnable(0xD000);
  alDistanceModel(AL_INVERSE_DISTANCE);
  // The device knows only AL_GAIN: this is refused and the listener keeps the context's 1.0.
  alListenerf(AL_GAIN_LINEAR, 1.0f);
  return true;
}

// The order matters: sounds stop first, then images, buffers and sources go while the context
// still exists, then the context, the device and the library. The device steps are guarded by
// numSources and the two pointers, so a second call skips them.
void OpenALShutdown() {
  alxStopAll();  // also empties the inactive and culled lists
  // The looping and loopingFree lists own their images. The culled list holds pointers to the same
  // images, which is why it has to be emptied before they are deleted here.
  for (U32 i = gAlx.looping.size(); i-- > 0;) {
    gAlx.looping[i]->clear();
    delete gAlx.looping[i];
  }
  gAlx.looping.clear();
  for (U32 i = gAlx.loopingFree.size(); i-- > 0;) {
    gAlx.loopingFree[i]->clear();
    delete gAlx.loopingFree[i];
  }
  gAlx.loopingFree.clear();
  for (U32 i = 0; i < kMaxSlots; i++)
    releaseBuffer(gAlx.buffer[i]);
  if (gAlx.numSources)
    alDeleteSources(ALsizei(gAlx.numSources), gAlx.source);
  // With 0 here, the update loops, which run up to numSources, touch no slot until the next
  // successful start.
  gAlx.numSources = 0;
  // OpenAL refuses to close a device that still has a context, so the context goes first.
  if (gAlx.context) {
    alcDestroyContext(gAlx.context);
    gAlx.context = nullptr;
  }
  if (gAlx.device) {
    alcCloseDevice(gAlx.device);
    gAlx.device = nullptr;
  }
  OpenALDLLShutdown();
}

}  // namespace Audio

// ---- Script functions -----------------------------------------------------------------------------

ConsoleFunction(OpenALInitDriver, bool, 1, 1, "") {
  if (!Audio::OpenALInit())
    return false;
  // Without a ResourceManager the flag stays false, and the next successful call tries the
  // registration again.
  if (!sExtensionsRegistered && ResourceManager) {
    AudioBuffer::registerExtensions();
    sExtensionsRegistered = true;
  }
  return true;
}

ConsoleFunction(OpenALShutdownDriver, void, 1, 1, "") { Audio::OpenALShutdown(); }

// Does nothing when called, since OpenALInitDriver does the registration itself.
ConsoleFunction(OpenALRegisterExtensions, void, 1, 1, "") {}

ConsoleFunction(alGetString, const char*, 2, 2, "") {
  // Only the four Context rows pass this mask: vendor, version, renderer and extensions.
  const S32 e = getEnum(argv[1], Context | Get);
  if (e == -1) {
    Con::errorf("alGetString: invalid enum name '%s'", argv[1]);
    return "";
  }
  const char* text = alGetString(e);
  // The device may give null, for example on an error, and the script gets an empty string
  // instead.
  return text ? text : "";
}

ConsoleFunction(alxGetWaveLen, S32, 2, 2, "") {
  Resource<AudioBuffer> buffer = AudioBuffer::find(argv[1]);
  // Stays 0 when no buffer is found for the name.
  S32 length = 0;
  if (bool(buffer))
    length = S32(alxGetWaveLen(buffer->getALBuffer()));
  Audio::releaseBuffer(buffer);
  return length;
}

// Takes either a profile with an optional position (name, x, y, z) or a description with an
// optional file name and position (name, file, x, y, z). An object that is missing or of another
// type fails both casts and gives 0.
ConsoleFunction(alxCreateSource, S32, 2, 6, "") {
  SimObject* object = Sim::findObject(argv[1]);
  AudioProfile* profile = dynamic_cast<AudioProfile*>(object);
  AudioDescription* description = profile ? nullptr : dynamic_cast<AudioDescription*>(object);
  if (!profile && !description) {
    Con::printf("Unable to locate audio profile/description '%s'", argv[1]);
    return 0;
  }
  if (profile) {
    // Only exactly three coordinates count as a position; with any other number of arguments the
    // source is made without a transform.
    if (argc == 5) {
      const MatrixF m = at(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]));
      return S32(alxCreateSource(profile, &m));
    }
    return S32(alxCreateSource(profile, nullptr));
  }
  // For a description argv[2] is the file name, so the coordinates start one place later than for
  // a profile.
  if (argc == 6) {
    const MatrixF m = at(dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]));
    return S32(alxCreateSource(description, argc > 2 ? argv[2] : nullptr, &m));
  }
  return S32(alxCreateSource(description, argc > 2 ? argv[2] : nullptr, nullptr));
}

ConsoleFunction(alxSourcef, void, 4, 4, "") {
  // The value's shape is part of the check: "AL_LOOPING" (0x71) lacks Float and is refused here,
  // but alxSourcei takes it.
  const S32 e = getEnum(argv[2], Source | Set | Float);
  if (e == -1) {
    Con::errorf("cAudio_alxSourcef: invalid enum name '%s'", argv[2]);
    return;
  }
  alxSourcef(handleArg(argv[1]), e, dAtof(argv[3]));
}

ConsoleFunction(alxSource3f, void, 3, 6, "") {
  const S32 e = getEnum(argv[2], Source | Set | Float3);
  if (e == -1) {
    Con::errorf("cAudio_alxSource3f: invalid enum name '%s'", argv[2]);
    return;
  }
  F32 x = 0.0f, y = 0.0f, z = 0.0f;
  // The point starts at argv[3], so argc 4 (one text) and 6 (three numbers) are accepted, and 3 or
  // 5 is reported as an error.
  if (!readPoint(argc, argv, 3, &x, &y, &z)) {
    Con::errorf("cAudio_alxSource3f: wrong number of args");
    return;
  }
  alxSource3f(handleArg(argv[1]), e, x, y, z);
}

ConsoleFunction(alxSourcei, void, 4, 4, "") {
  const S32 e = getEnum(argv[2], Source | Set | Int);
  if (e == -1) {
    Con::errorf("cAudio_alxSourcei: invalid enum name '%s'", argv[2]);
    return;
  }
  alxSourcei(handleArg(argv[1]), e, dAtoi(argv[3]));
}

ConsoleFunction(alxGetSourcef, F32, 3, 3, "") {
  const S32 e = getEnum(argv[2], Source | Get | Float);
  if (e == -1) {
    Con::errorf("cAudio_alxGetSourcef: invalid enum name '%s'", argv[2]);
    return 0.0f;
  }
  // Preset so that the script gets 0 if the call writes nothing; the other getters do the same.
  F32 value = 0.0f;
  alxGetSourcef(handleArg(argv[1]), e, &value);
  return value;
}

ConsoleFunction(alxGetSource3f, const char*, 3, 3, "") {
  const S32 e = getEnum(argv[2], Source | Get | Float3);
  if (e == -1) {
    Con::errorf("cAudio_alxGetSource3f: invalid enum name '%s'", argv[2]);
    return "0 0 0";
  }
  F32 x = 0.0f, y = 0.0f, z = 0.0f;
  alxGetSource3f(handleArg(argv[1]), e, &x, &y, &z);
  return threeFloats(x, y, z);
}

ConsoleFunction(alxGetSourcei, S32, 3, 3, "") {
  const S32 e = getEnum(argv[2], Source | Get | Int);
  if (e == -1) {
    Con::errorf("cAudio_alxGetSourcei: invalid enum name '%s'", argv[2]);
    return 0;
  }
  S32 value = 0;
  alxGetSourcei(handleArg(argv[1]), e, &value);
  return value;
}

ConsoleFunction(alxPlay, S32, 2, 5, "") {
  // A single argument that parses to a nonzero number is always taken as a handle, never as an
  // object id. A profile named by number therefore needs a position after it; a name parses to 0
  // and falls through to the lookup.
  if (argc == 2) {
    const U32 handle = handleArg(argv[1]);
    if (handle)
      return S32(alxPlay(handle));
  }
  AudioProfile* profile = dynamic_cast<AudioProfile*>(Sim::findObject(argv[1]));
  if (!profile) {
    Con::printf("Unable to locate audio profile '%s'", argv[1]);
    return 0;
  }
  // The origin unless a text or three numbers follow (two numbers leave it there too).
  F32 x = 0.0f, y = 0.0f, z = 0.0f;
  readPoint(argc, argv, 2, &x, &y, &z);
  const MatrixF m = at(x, y, z);
  return S32(alxPlay(profile, &m, nullptr));
}

ConsoleFunction(alxStop, void, 2, 2, "") {
  if (const U32 handle = handleArg(argv[1]))
    alxStop(handle);
}

ConsoleFunction(alxStopAll, void, 1, 1, "") { alxStopAll(); }

// Up to four arguments are accepted, but only the first is read. Handle 0 is never playing.
ConsoleFunction(alxIsPlaying, bool, 2, 5, "") {
  const U32 handle = handleArg(argv[1]);
  return handle ? alxIsPlaying(handle) : false;
}

ConsoleFunction(alxListenerf, void, 3, 3, "") {
  // Only AL_GAIN and AL_GAIN_LINEAR carry both Listener and Float. alxListenerf clamps the linear
  // one to 0 to 1 and passes the other on as given.
  const S32 e = getEnum(argv[1], Listener | Set | Float);
  if (e == -1) {
    Con::errorf("alxListenerf: invalid enum name '%s'", argv[1]);
    return;
  }
  alxListenerf(e, dAtof(argv[2]));
}

ConsoleFunction(alListener3f, void, 3, 5, "") {
  const S32 e = getEnum(argv[1], Listener | Set | Float3);
  if (e == -1) {
    Con::errorf("alListener3f: invalid enum name '%s'", argv[1]);
    return;
  }
  F32 x = 0.0f, y = 0.0f, z = 0.0f;
  // Here the point starts at argv[2], so argc 3 or 5 is valid and 4 is an error.
  if (!readPoint(argc, argv, 2, &x, &y, &z)) {
    Con::errorf("alListener3f: wrong number of arguments");
    return;
  }
  alListener3f(e, x, y, z);
}

ConsoleFunction(alxGetListenerf, F32, 2, 2, "") {
  const S32 e = getEnum(argv[1], Source | Get | Float);
  if (e == -1) {
    Con::errorf("alxGetListenerf: invalid enum name '%s'", argv[1]);
    return 0.0f;
  }
  F32 value = 0.0f;
  alxGetListenerf(e, &value);
  return value;
}

ConsoleFunction(alGetListener3f, const char*, 2, 2, "") {
  const S32 e = getEnum(argv[1], Listener | Get | Float3);
  if (e == -1) {
    Con::errorf("alGetListener3f: invalid enum name '%s'", argv[1]);
    return "0 0 0";
  }
  F32 x = 0.0f, y = 0.0f, z = 0.0f;
  alGetListener3f(e, &x, &y, &z);
  return threeFloats(x, y, z);
}

ConsoleFunction(alGetListeneri, S32, 2, 2, "") {
  const S32 e = getEnum(argv[1], Source | Get | Int);
  if (e == -1) {
    Con::errorf("alGetListeneri: invalid enum name '%s'", argv[1]);
    return 0;
  }
  ALint value = 0;
  alGetListeneri(e, &value);
  return value;
}

ConsoleFunction(alxGetChannelVolume, F32, 2, 2, "") {
  const S32 channel = dAtoi(argv[1]);
  // The cast lets one comparison catch both ends: -1 becomes 4294967295, which is above any valid
  // channel.
  if (U32(channel) >= kChannels) {
    Con::errorf("alxGetChannelVolume: invalid channel '%d'", channel);
    return 0.0f;
  }
  return alxGetChannelVolumeOf(U32(channel));
}

ConsoleFunction(alxSetChannelVolume, bool, 3, 3, "") {
  const S32 channel = dAtoi(argv[1]);
  // Out-of-range volumes are pulled in rather than refused, so 1.5 is stored as 1; only a bad
  // channel makes the call return false.
  const F32 volume = mClampF(dAtof(argv[2]), 0.0f, 1.0f);
  if (U32(channel) >= kChannels) {
    Con::errorf("alxSetChannelVolume: channel '%d' out of range [0, %d]", channel, S32(kChannels));
    return false;
  }
  alxSetChannelVolumeOf(U32(channel), volume);
  alxUpdateTypeGain(U32(channel));
  return true;
}

ConsoleFunction(alxGetStreamPosition, F32, 2, 2, "") {
  const U32 handle = handleArg(argv[1]);
  // Handle 0 gives -1, the same answer as a stream that cannot tell its time.
  return handle ? alxGetStreamPosition(handle) : -1.0f;
}

ConsoleFunction(alxGetStreamDuration, F32, 2, 2, "") {
  const U32 handle = handleArg(argv[1]);
  return handle ? alxGetStreamDuration(handle) : -1.0f;
}

ConsoleFunction(alxSeekToStreamPosition, bool, 3, 3, "") {
  const U32 handle = handleArg(argv[1]);
  return handle ? alxSeekToStreamPosition(handle, dAtof(argv[2])) : false;
}

ConsoleFunction(alxIsPaused, bool, 2, 5, "") {
  const U32 handle = handleArg(argv[1]);
  return handle ? alxIsPaused(handle) : false;
}

ConsoleFunction(alxPauseAll, void, 1, 1, "") { alxPauseAll(); }
ConsoleFunction(alxPause, void, 2, 2, "") { alxPause(handleArg(argv[1])); }
ConsoleFunction(alxUnpauseAll, void, 1, 1, "") { alxUnpauseAll(); }
ConsoleFunction(alxUnpause, void, 2, 2, "") { alxUnpause(handleArg(argv[1])); }

ConsoleFunction(alxSetVolume, bool, 3, 3, "") {
  return alxSetVolume(handleArg(argv[1]), mClampF(dAtof(argv[2]), 0.0f, 1.0f));
}

ConsoleFunction(alxGetVolume, F32, 2, 2, "") { return alxGetVolume(handleArg(argv[1])); }

// alplay [--format mono8|mono16|stereo8|stereo16|adpcm] [--rate HZ] [--gain G] [--distance D]
//        [--loop --seconds S] [--queue N] [--remote K] IN OUT.wav
// alplay [--gain G] [--distance D] [--loop --seconds S] [--remote K] FILE.wav|.ogg|.dsp OUT.wav
// alplay --stream [--gain G] [--distance D] [--loop --seconds S] [--remote K] FILE.ogg|.wav OUT.wav
//
// Plays sound on one source of the sound device (one device, one context) through the real AI
// periods on the virtual clock, and records the television's mix to OUT.wav (32 kHz stereo
// 16-bit, the WAV back end).
//
// Raw mode (--format given, or IN without a sound file's extension): IN holds the data as
// alBufferData takes it: 8-bit unsigned, 16-bit big-endian (stereo interleaved), or for adpcm one
// channel block (a mono .dsp file's data after its 32-byte header). Defaults: mono16 at 32,000 Hz,
// gain 1.
// File mode (no --format, FILE ending in .wav, .ogg or .dsp): the folder of FILE is the disc, and
// the sound is found with AudioBuffer::find (so boom.wav plays boom.dsp when both exist) and read
// through the asynchronous path (beginAsyncLoad, polled once a frame, endAsyncLoad).
// Stream mode (--stream): FILE plays through AudioStreamSourceFactory, its updateBuffers called
// every 125 ms of console time until the stream reports that it has finished; prints
// "finished after S s" (or "stopped after S s" at the --seconds limit) on standard output.
//   --gain G      the source's gain (its max gain raised to G when G is above 1)
//   --distance D  a mono source at (D, 0, 0) under AL_INVERSE_DISTANCE, reference distance 1,
//                 rolloff 1, the listener at the origin
//   --loop        the source (stream mode: the stream's description) loops; it never stops by
//                 itself, so --seconds S is needed
//   --seconds S   plays at most S seconds of console time
//   --queue N     raw mode: the data cut into N buffers (whole samples; the last takes the rest),
//                 queued on a streaming source; otherwise one buffer on a static source
//   --remote K    routes the source to the speaker of remote K (0-3): the television is silent
// Plays until the source stops (or S seconds), then two more frames.
//
// Exit status 0 when played; 1 with one line on standard error for a bad argument, a file that
// cannot be read, or data the device refuses.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sound/audioBuffer.h"
#include "sound/audioStreamSource.h"
#include "sound/device/wiial.h"

namespace {

enum class Mode { Raw, File, Stream };

struct Options {
  Mode mode = Mode::Raw;
  bool formatGiven = false;
  bool rateGiven = false;
  ALenum format = AL_FORMAT_MONO16;
  long rate = 32000;
  double gain = 1.0;
  bool hasDistance = false;
  double distance = 0;
  bool loop = false;
  double seconds = -1;
  long queue = 0;
  long remote = -1;
  const char* in = nullptr;
  const char* out = nullptr;
};

int fail(const char* format, const char* arg = "") {
  fprintf(stderr, "alplay: ");
  fprintf(stderr, format, arg);
  fprintf(stderr, "\n");
  return 1;
}

bool number(const char* text, double lo, double hi, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = strtod(text, &end);
  if (!*text || *end || errno || !isfinite(v) || v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

bool integer(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = strtol(text, &end, 10);
  if (!*text || *end || errno || v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

// Whether the name ends in ".wav", ".ogg" or ".dsp" (any case).
bool isSoundFile(const char* name) {
  const size_t len = strlen(name);
  if (len < 4)
    return false;
  const char* ext = name + len - 4;
  return !strcasecmp(ext, ".wav") || !strcasecmp(ext, ".ogg") || !strcasecmp(ext, ".dsp");
}

// Parses the command line; returns 0 or the exit status after the one line.
int parse(int argc, char** argv, Options* o) {
  static const struct {
    const char* name;
    ALenum format;
  } formats[] = {{"mono8", AL_FORMAT_MONO8},
                 {"mono16", AL_FORMAT_MONO16},
                 {"stereo8", AL_FORMAT_STEREO8},
                 {"stereo16", AL_FORMAT_STEREO16},
                 {"adpcm", AL_FORMAT_MONO_DSPADPCM}};
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a[0] == '-' && a[1] == '-' && strcmp(a, "--loop") && strcmp(a, "--stream") && !hasValue)
      return fail("%s needs a value", a);
    if (!strcmp(a, "--stream")) {
      o->mode = Mode::Stream;
    } else if (!strcmp(a, "--format")) {
      o->formatGiven = true;
      const char* v = argv[++i];
      bool found = false;
      for (const auto& f : formats)
        if (!strcmp(v, f.name)) {
          o->format = f.format;
          found = true;
        }
      if (!found)
        return fail("--format takes mono8, mono16, stereo8, stereo16 or adpcm, not \"%s\"", v);
    } else if (!strcmp(a, "--rate")) {
      o->rateGiven = true;
      if (!integer(argv[++i], 1, 192000, &o->rate))
        return fail("--rate takes 1 to 192000 Hz, not \"%s\"", argv[i]);
    } else if (!strcmp(a, "--gain")) {
      if (!number(argv[++i], 0, 10, &o->gain))
        return fail("--gain takes 0 to 10, not \"%s\"", argv[i]);
    } else if (!strcmp(a, "--distance")) {
      if (!number(argv[++i], 0, 1e6, &o->distance))
        return fail("--distance takes 0 to 1000000, not \"%s\"", argv[i]);
      o->hasDistance = true;
    } else if (!strcmp(a, "--loop")) {
      o->loop = true;
    } else if (!strcmp(a, "--seconds")) {
      if (!number(argv[++i], 0, 3600, &o->seconds))
        return fail("--seconds takes 0 to 3600, not \"%s\"", argv[i]);
    } else if (!strcmp(a, "--queue")) {
      if (!integer(argv[++i], 1, 1000, &o->queue))
        return fail("--queue takes 1 to 1000 buffers, not \"%s\"", argv[i]);
    } else if (!strcmp(a, "--remote")) {
      if (!integer(argv[++i], 0, 3, &o->remote))
        return fail("--remote takes 0 to 3, not \"%s\"", argv[i]);
    } else if (a[0] == '-' && a[1] == '-') {
      return fail("unknown option %s", a);
    } else if (!o->in) {
      o->in = a;
    } else if (!o->out) {
      o->out = a;
    } else {
      return fail("one input and one output file, not \"%s\" too", a);
    }
  }
  if (!o->in || !o->out)
    return fail(
        "usage: alplay [--format mono8|mono16|stereo8|stereo16|adpcm] [--rate HZ] "
        "[--gain G] [--distance D] [--loop --seconds S] [--queue N] [--remote K] IN OUT.wav, "
        "or [--stream] [options] FILE.wav|.ogg|.dsp OUT.wav");
  if (o->mode == Mode::Raw && !o->formatGiven && isSoundFile(o->in))
    o->mode = Mode::File;
  if (o->mode != Mode::Raw && (o->formatGiven || o->rateGiven || o->queue > 0))
    return fail("%s takes no --format, --rate or --queue (the file says what it holds)",
                o->mode == Mode::Stream ? "--stream" : "a sound file");
  if (o->mode == Mode::Stream && !isSoundFile(o->in))
    return fail("--stream plays a .ogg or .wav file, not \"%s\"", o->in);
  if (o->loop && o->seconds < 0)
    return fail("--loop needs --seconds (a looping source never stops)");
  if (o->mode == Mode::Raw && o->hasDistance &&
      (o->format == AL_FORMAT_STEREO8 || o->format == AL_FORMAT_STEREO16))
    return fail("--distance needs a mono format (stereo sources are not attenuated)");
  if (o->format == AL_FORMAT_MONO_DSPADPCM && o->queue > 1)
    return fail("--queue takes one buffer for adpcm (an ADPCM source plays its first buffer)");
  return 0;
}

// The whole file in host memory; null with one line on failure.
unsigned char* readAll(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "alplay: %s: %s\n", path, strerror(errno));
    return nullptr;
  }
  unsigned char* data = nullptr;
  size_t n = 0, cap = 0;
  for (;;) {
    if (n == cap) {
      cap = cap ? cap * 2 : 65536;
      unsigned char* grown = static_cast<unsigned char*>(realloc(data, cap));
      if (!grown)
        abort();
      data = grown;
    }
    const size_t got = fread(data + n, 1, cap - n, f);
    n += got;
    if (got == 0)
      break;
  }
  const bool failed = ferror(f);
  fclose(f);
  if (failed) {
    fprintf(stderr, "alplay: %s: read error\n", path);
    free(data);
    return nullptr;
  }
  *size = n;
  return data;
}

U32 frameBytes(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8:
      return 1;
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_MONO16:
      return 2;
    case AL_FORMAT_STEREO16:
      return 4;
    default:
      return 1;
  }
}

// The engine's basics for the file modes: the folder of `path` is the disc, scanned by the
// resource manager with the sound extensions registered. Returns the file's name on the disc.
std::string mountFolderOf(const char* path) {
  std::string dir = ".", name = path;
  if (const char* slash = strrchr(path, '/')) {
    dir = slash == path ? "/" : std::string(path, size_t(slash - path));
    name = slash + 1;
  }
  HostSettings settings = *hostSettings();
  snprintf(settings.disc, sizeof(settings.disc), "%s", dir.c_str());
  hostSetSettings(&settings);
  hostDvdRescan();
  _StringTable::create();
  FrameAllocator::startUp(FrameAllocator::DefaultSize);
  ResManager::create();
  AudioBuffer::registerExtensions();
  ResourceManager->searchPath("/");
  return name;
}

// Runs the device frame by frame: `update` (if any) every 125 ms of console time, until `done`
// says so or the limit passes; then two more frames. Returns the console time played.
template <class Done, class Update>
OSTime runFrames(OSTime limit, Done done, Update update) {
  constexpr OSTime kUpdateTicks = OS_TIMER_CLOCK / 8;
  OSTime played = 0, nextUpdate = kUpdateTicks;
  while (!done() && (limit < 0 || played < limit)) {
    hostAdvanceTicks(AI_FRAME_TICKS);
    played += AI_FRAME_TICKS;
    if (played >= nextUpdate) {
      nextUpdate += kUpdateTicks;
      update();
    }
  }
  hostAdvanceTicks(2 * AI_FRAME_TICKS);
  return played;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int status = parse(argc, argv, &o))
    return status;
  size_t size = 0;
  unsigned char* data = nullptr;
  const U32 unit = frameBytes(o.format);
  std::string discName;
  if (o.mode == Mode::Raw) {
    data = readAll(o.in, &size);
    if (!data)
      return 1;
    if (size == 0 || size > 0x7FFFFFFF || size % unit) {
      free(data);
      return fail("%s: not whole samples of the format (or empty)", o.in);
    }
  } else {
    discName = mountFolderOf(o.in);
  }

  // A headless run on the virtual clock that records to OUT.
  HostSettings settings = *hostSettings();
  settings.headless = TRUE;
  settings.virtualClock = TRUE;
  settings.audioDevice = FALSE;
  snprintf(settings.audioWav, sizeof(settings.audioWav), "%s", o.out);
  hostSetSettings(&settings);
  hostSetVirtualClock(TRUE);
  AIInit(nullptr);
  AXInit();

  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);
  ALuint source = 0;
  alGenSources(1, &source);
  if (o.hasDistance) {
    alDistanceModel(AL_INVERSE_DISTANCE);
    alSource3f(source, AL_POSITION, F32(o.distance), 0, 0);
  }
  alSourcef(source, AL_GAIN, F32(o.gain));
  if (o.gain > 1)
    alSourcef(source, AL_MAX_GAIN, F32(o.gain));
  if (o.remote >= 0)
    alSourcei(source, AL_REMOTE_SPEAKER0 + ALenum(o.remote), 1);
  alSourcei(source, AL_LOOPING, o.loop && o.mode != Mode::Stream ? 1 : 0);
  const OSTime limit = o.seconds < 0 ? -1 : OSTime(o.seconds * OS_TIMER_CLOCK);
  auto stopped = [source] {
    ALint state = AL_PLAYING;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state != AL_PLAYING;
  };
  int status = 0;

  if (o.mode == Mode::Stream) {
    AudioStreamSource* stream = AudioStreamSourceFactory::getNewInstance(discName.c_str());
    stream->source = source;
    stream->description.isLooping = o.loop;
    if (!stream->initStream(false)) {
      status = fail("%s: the stream cannot be set up", o.in);
    } else {
      // A stream that never finished would run on: an hour of console time at most.
      const OSTime cap = limit < 0 ? OSTime(3600) * OS_TIMER_CLOCK : limit;
      const OSTime played = runFrames(cap, [stream] { return stream->finished; },
                                      [stream] { stream->updateBuffers(); });
      printf("%s after %.3f s\n", stream->finished ? "finished" : "stopped",
             double(played) / double(OS_TIMER_CLOCK));
    }
    stream->freeStream();
    delete stream;
  } else if (o.mode == Mode::File) {
    Resource<AudioBuffer> buffer = AudioBuffer::find(discName.c_str());
    if (!buffer) {
      status = fail("%s: no .dsp, .ogg or .wav file of that name", o.in);
    } else if (!buffer->beginAsyncLoad()) {
      status = fail("%s: the file cannot be read", o.in);
    } else {
      // The disc transfer runs on the drive's thread in host time: polled without moving the
      // console's clock, so that the sound starts at the first frame (at most 60 s of host time).
      for (int polls = 0; !buffer->isAsyncLoadFinished() && polls < 600000; polls++)
        usleep(100);
      if (!buffer->endAsyncLoad()) {
        status = fail("%s: not a sound the device can play", o.in);
      } else {
        alSourcei(source, AL_BUFFER, ALint(buffer->getALBuffer()));
        alSourcePlay(source);
        runFrames(limit, stopped, [] {});
      }
    }
    buffer.unlock();
  } else {
    const U32 pieces = o.queue > 0 ? U32(o.queue) : 1;
    const U32 units = U32(size / unit);
    if (units < pieces) {
      free(data);
      return fail("%s: fewer samples than --queue pieces", o.in);
    }
    ALuint buffers[1000];
    alGenBuffers(ALsizei(pieces), buffers);
    for (U32 i = 0, at = 0; i < pieces; i++) {
      const U32 count = i + 1 < pieces ? units / pieces : units - at;
      alBufferData(buffers[i], o.format, data + size_t(at) * unit, ALsizei(count * unit),
                   ALsizei(o.rate));
      at += count;
    }
    free(data);
    if (const ALenum e = alGetError()) {
      char code[16];
      snprintf(code, sizeof(code), "0x%X", unsigned(e));
      return fail("the device refused the data (error %s)", code);
    }
    if (o.queue > 0) {
      alSourceQueueBuffers(source, ALsizei(pieces), buffers);
    } else {
      alSourcei(source, AL_BUFFER, ALint(buffers[0]));
      alSourcePlay(source);
    }
    runFrames(limit, stopped, [] {});
  }
  alcCloseDevice(device);
  AXQuit();
  hostAudioClose();
  if (ResourceManager)
    ResManager::destroy();
  return status;
}

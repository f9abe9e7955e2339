// alplay [--format mono8|mono16|stereo8|stereo16|adpcm] [--rate HZ] [--gain G] [--distance D]
//        [--loop --seconds S] [--queue N] [--remote K] IN OUT.wav
//
// Plays raw sample data on one source of the sound device (one device, one context) through the
// real AI periods on the virtual clock, and records the television's mix to OUT.wav (32 kHz
// stereo 16-bit, the WAV back end).
//
// IN holds the data as alBufferData takes it: 8-bit unsigned, 16-bit big-endian (stereo
// interleaved), or for adpcm one channel block (a mono .dsp file's data after its 32-byte
// header). Defaults: mono16 at 32,000 Hz, gain 1.
//   --gain G      the source's gain (its max gain raised to G when G is above 1)
//   --distance D  a mono source at (D, 0, 0) under AL_INVERSE_DISTANCE, reference distance 1,
//                 rolloff 1, the listener at the origin
//   --loop        the source loops; it never stops by itself, so --seconds S is needed
//   --seconds S   plays at most S seconds of console time
//   --queue N     the data cut into N buffers (whole samples; the last takes the rest), queued
//                 on a streaming source; otherwise one buffer on a static source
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

#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sound/device/wiial.h"

namespace {

struct Options {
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
    if (a[0] == '-' && a[1] == '-' && strcmp(a, "--loop") && !hasValue)
      return fail("%s needs a value", a);
    if (!strcmp(a, "--format")) {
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
        "[--gain G] [--distance D] [--loop --seconds S] [--queue N] [--remote K] IN OUT.wav");
  if (o->loop && o->seconds < 0)
    return fail("--loop needs --seconds (a looping source never stops)");
  if (o->hasDistance && (o->format == AL_FORMAT_STEREO8 || o->format == AL_FORMAT_STEREO16))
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

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int status = parse(argc, argv, &o))
    return status;
  size_t size = 0;
  unsigned char* data = readAll(o.in, &size);
  if (!data)
    return 1;
  const U32 unit = frameBytes(o.format);
  if (size == 0 || size > 0x7FFFFFFF || size % unit) {
    free(data);
    return fail("%s: not whole samples of the format (or empty)", o.in);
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
  alSourcei(source, AL_LOOPING, o.loop ? 1 : 0);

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

  const OSTime limit = o.seconds < 0 ? -1 : OSTime(o.seconds * OS_TIMER_CLOCK);
  OSTime played = 0;
  ALint state = AL_PLAYING;
  while (state == AL_PLAYING && (limit < 0 || played < limit)) {
    hostAdvanceTicks(AI_FRAME_TICKS);
    played += AI_FRAME_TICKS;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
  }
  hostAdvanceTicks(2 * AI_FRAME_TICKS);
  alcCloseDevice(device);
  AXQuit();
  hostAudioClose();
  return 0;
}

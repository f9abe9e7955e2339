// bench_sound_files: the cost of sound files and music streams on the main thread, on files made
// by sox and oggenc (30 s of 44,100 Hz stereo music, Vorbis quality 4, and the same as a 32 kHz
// stereo WAVE file). Prints
//   - readOgg: the whole file decoded into one device buffer, in ms and as times real time;
//   - a Vorbis stream and a WAVE stream played out on the device (AX frames by hand) with an
//     update every 125 ms: the updates' time as a share of the main thread per second of music,
//     and the longest single update (a refill of up to 32 KiB), in ms.
// Best of three runs.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "sdk/ax/ax.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "sound/audioBuffer.h"
#include "sound/audioStreamSource.h"
#include "sound/device/wiial.h"

namespace {

constexpr double kSeconds = 30.0;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct StreamCost {
  double total = 1e9;    // seconds spent in updateBuffers over the whole file
  double longest = 1e9;  // the longest single update
};

StreamCost playStream(const char* name) {
  StreamCost best;
  for (int run = 0; run < 3; run++) {
    ALuint source = 0;
    alGenSources(1, &source);
    AudioStreamSource* s = AudioStreamSourceFactory::getNewInstance(name);
    s->source = source;
    if (!s->initStream(false)) {
      fprintf(stderr, "bench_sound_files: %s cannot be streamed\n", name);
      exit(1);
    }
    double total = 0, longest = 0;
    for (int updates = 0; !s->finished && updates < 20000; updates++) {
      for (int f = 0; f < 42; f++)
        hostAxRunFrame();
      const double t0 = now();
      s->updateBuffers();
      const double t = now() - t0;
      total += t;
      longest = std::max(longest, t);
    }
    if (!s->finished)
      fprintf(stderr, "bench_sound_files: %s did not finish\n", name);
    s->freeStream();
    delete s;
    alDeleteSources(1, &source);
    best.total = std::min(best.total, total);
    best.longest = std::min(best.longest, longest);
  }
  return best;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/kalvo_bench_sound_XXXXXX";
  if (!mkdtemp(tmpl))
    return 1;
  const std::string dir = tmpl;
  const std::string make =
      "cd '" + dir + "' && sox -n -r 44100 -c 2 -b 16 music.wav synth 30 sine 110-880 pinknoise "
      "tremolo 3 40 gain -9 && oggenc -Q -q 4 -o music.ogg music.wav && "
      "sox music.wav -r 32000 stream.wav && rm music.wav";
  if (system(make.c_str()) != 0) {
    fprintf(stderr, "bench_sound_files: sox and oggenc are needed\n");
    return 1;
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
  AXInit();
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);

  double decode = 1e9;
  for (int run = 0; run < 3; run++) {
    AudioBuffer b(StringTable->insert("music.ogg"));
    const double t0 = now();
    const U32 name = b.getALBuffer();
    decode = std::min(decode, now() - t0);
    if (!name) {
      fprintf(stderr, "bench_sound_files: music.ogg not decoded\n");
      return 1;
    }
  }
  printf("readOgg, 30 s of 44.1 kHz stereo: %.1f ms, %.0f x real time\n", decode * 1e3,
         kSeconds / decode);
  const StreamCost vorbis = playStream("music.ogg");
  printf("Vorbis stream, 44.1 kHz stereo: %.3f %% of the main thread, longest update %.2f ms\n",
         100.0 * vorbis.total / kSeconds, vorbis.longest * 1e3);
  const StreamCost wave = playStream("stream.wav");
  printf("WAVE stream, 32 kHz stereo: %.3f %% of the main thread, longest update %.2f ms\n",
         100.0 * wave.total / kSeconds, wave.longest * 1e3);

  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  AXQuit();
  ResManager::destroy();
  system(("rm -rf '" + dir + "'").c_str());
  return 0;
}

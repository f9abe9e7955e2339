// AudioStreamSource: the base fields, the end test and the factory.
#include "sound/audioStreamSource.h"

#include <string.h>

#include "platform/platform.h"
#include "sound/device/wiial.h"
#include "sound/oggMixedStreamSource.h"
#include "sound/vorbisStreamSource.h"
#include "sound/wavStreamSource.h"

AudioStreamSource::AudioStreamSource() { clearBase(); }

AudioStreamSource::~AudioStreamSource() {}

void AudioStreamSource::clearBase() {
  handle = 0;
  source = 0;
  memset(&description, 0, sizeof(description));
  environment = nullptr;
  position.set(0, 0, 0);
  direction.set(0, 1, 0);
  pitch = 1.0f;
  score = 0.0f;
  cullTime = 0;
  finished = false;
  ready = false;
}

bool AudioStreamSource::sourcePlayedOut(U32 source) {
  ALint state = 0, queued = -1, processed = -2;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  return state == AL_STOPPED && queued == processed;
}

AudioStreamSource* AudioStreamSourceFactory::getNewInstance(const char* name) {
  if (!name)
    return nullptr;
  if (dStricmp(name, "oggMixedStream") == 0)
    return new OggMixedStreamSource(name);
  const size_t len = strlen(name);
  if (len > 3 && dStricmp(name + len - 4, ".ogg") == 0)
    return new VorbisStreamSource(name);
  if (len > 3 && dStricmp(name + len - 4, ".wav") == 0)
    return new WavStreamSource(name);
  return nullptr;
}

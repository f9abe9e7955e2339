// OggMixedStreamSource: buffers fed from outside the sound layer.
#include "sound/oggMixedStreamSource.h"

#include <string.h>

#include "sound/device/wiial.h"

// Lends a fixed set of device buffers to a producer and takes them back through the source's own
// queue. initStream must succeed before GetAvailableBuffer returns anything but 0. A flag in
// bufferInUse means handed out at least once, not currently queued: once all 128 are set, each
// further buffer must be unqueued from the source. Setting the stream up again frees the old
// buffers first.
OggMixedStreamSource::OggMixedStreamSource(const char* name) {
  memset(bufferList, 0, sizeof(bufferList));
  memset(bufferInUse, 0, sizeof(bufferInUse));
  filename = StringTable->insert(name, false);
}

OggMixedStreamSource::~OggMixedStreamSource() {
  if (ready || buffersMade)
    freeStream();
}

bool OggMixedStreamSource::initStream(bool) {
  if (buffersMade)
    freeStream();
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  // Discards any error left by earlier calls, so the check below reports on alGenBuffers alone.
  alGetError();
  alGenBuffers(BufferCount, bufferList);
  if (alGetError() != AL_NO_ERROR)
    return false;
  buffersMade = true;
  alSourcei(source, AL_LOOPING, 0);
  ready = true;
  return true;
}

bool OggMixedStreamSource::updateBuffers() { return true; }

void OggMixedStreamSource::freeStream() {
  if (!buffersMade)
    return;
  alSourceStop(source);
  // Emptying the queue comes before deletion, because OpenAL refuses to delete a buffer that is
  // still attached to a source.
  alSourcei(source, AL_BUFFER, 0);
  alDeleteBuffers(BufferCount, bufferList);
  alGetError();
  memset(bufferList, 0, sizeof(bufferList));
  memset(bufferInUse, 0, sizeof(bufferInUse));
  buffersMade = false;
}

U32 OggMixedStreamSource::GetAvailableBuffer() {
  if (!buffersMade)
    return 0;
  for (U32 i = 0; i < BufferCount; i++)
    if (!bufferInUse[i]) {
      // The mark stays until freeStream, even after the buffer has been queued and played.
      bufferInUse[i] = true;
      return bufferList[i];
    }
  alGetError();
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  if (processed <= 0)
    return 0;
  ALuint b = 0;
  alSourceUnqueueBuffers(source, 1, &b);
  return alGetError() == AL_NO_ERROR ? b : 0;
}

bool OggMixedStreamSource::QueueBuffer(U32 buffer) {
  alGetError();
  alSourceQueueBuffers(source, 1, &buffer);
  return alGetError() == AL_NO_ERROR;
}

F32 OggMixedStreamSource::getElapsedTime() { return 0.0f; }

F32 OggMixedStreamSource::getTotalTime() { return 1.0f; }

bool OggMixedStreamSource::seekToTime(F32) { return false; }

void OggMixedStreamSource::pause() { alSourcePause(source); }

void OggMixedStreamSource::unpause() { alSourcePlay(source); }

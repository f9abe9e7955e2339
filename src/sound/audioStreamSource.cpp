// AudioStreamSource: the base fields, the end test, the file streams' common steps and the
// factory.
#include "sound/audioStreamSource.h"

#include <string.h>

#include "core/resManager.h"
#include "platform/platform.h"
#include "sound/device/wiial.h"
#include "sound/oggMixedStreamSource.h"
#include "sound/vorbisStreamSource.h"
#include "sound/wavStreamSource.h"

AudioStreamSource::AudioStreamSource() { clearBase(); }

AudioStreamSource::~AudioStreamSource() {}

// Leaves filename alone, so a stream that is reset still knows which file it was made for.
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
  // The starting values are chosen to disagree: if the queries write nothing, state is not
  // AL_STOPPED and -1 does not equal -2, so the source does not count as played out.
  ALint state = 0, queued = -1, processed = -2;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  return state == AL_STOPPED && queued == processed;
}

// Lets a stream that does not use the piece-by-piece refill leave this out; 0 means that nothing
// is left.
S32 AudioStreamSource::nextPiece(U8*) { return 0; }

bool AudioStreamSource::feedProcessed(bool& endOfFile, S32 format, S32 frequency, U8* scratch) {
  // Needed when the first fill already reached the end of a short file, because queueFirstPieces
  // does not rewind. The loop below only runs if rewind clears endOfFile.
  if (endOfFile && description.isLooping)
    rewind();
  alGetError();
  ALint state = 0, processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  // Once everything is read the processed buffers stay queued: the device stops a source a ring
  // of silence after the end of a queue that still holds its buffers, and that stop is the end
  // test.
  while (processed > 0 && !endOfFile) {
    const S32 n = nextPiece(scratch);
    if (n < 0)
      return false;
    if (n == 0)
      break;
    // The oldest processed buffer comes off the front and goes back on at the end, so the pieces
    // play in file order.
    ALuint b = 0;
    alSourceUnqueueBuffers(source, 1, &b);
    if (alGetError() != AL_NO_ERROR)
      return false;
    alBufferData(b, format, scratch, ALsizei(n), frequency);
    if (alGetError() != AL_NO_ERROR)
      return false;
    alSourceQueueBuffers(source, 1, &b);
    if (alGetError() != AL_NO_ERROR)
      return false;
    // Rewinding inside the loop lets the next processed buffer take the start of the file at once.
    // With three buffers processed and the last piece going into the first, the other two already
    // hold the beginning again.
    if (endOfFile && description.isLooping)
      rewind();
    processed--;
  }
  // The layer does not use this return value: alxStreamingUpdate sees `finished` on its next pass
  // and stops the stream then.
  if (endOfFile && sourcePlayedOut(source)) {
    finished = true;
    return false;
  }
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  // Only a stopped source is started again, so a paused stream stays paused while it is being fed.
  if (state == AL_STOPPED && !endOfFile)
    alSourcePlay(source);
  return true;
}

bool AudioStreamSource::queueFirstPieces(bool& endOfFile, S32 format, S32 frequency, U8* scratch,
                                         const U32* buffers, U32 count, U32& queued) {
  queued = 0;
  // A file of 3 pieces fills and queues only the first 3 buffers. The others are never queued, and
  // feedProcessed cycles just those 3.
  for (U32 i = 0; i < count && !endOfFile; i++) {
    const S32 n = nextPiece(scratch);
    if (n < 0)
      return false;
    if (n == 0)
      break;
    alBufferData(buffers[i], format, scratch, ALsizei(n), frequency);
    if (alGetError() != AL_NO_ERROR)
      return false;
    queued++;
  }
  if (queued) {
    alSourceQueueBuffers(source, ALsizei(queued), buffers);
    if (alGetError() != AL_NO_ERROR)
      return false;
  }
  return true;
}

bool AudioFileStreamSource::openFile(bool preload) {
  if (stream || buffersMade)
    freeStream();
  endOfFile = false;
  finished = false;
  // The source must be stopped before its buffer can be changed, and setting buffer 0 also empties
  // its queue.
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  stream = ResourceManager ? ResourceManager->openStream(filename, preload) : nullptr;
  return stream != nullptr;
}

bool AudioFileStreamSource::fillAndQueue(U8* scratch) {
  return queueFirstPieces(endOfFile, format, frequency, scratch, bufferList, BufferCount,
                          queuedCount);
}

bool AudioFileStreamSource::startFromFirstPieces(U8* scratch) {
  if (!fillAndQueue(scratch))
    return false;
  alSourcei(source, AL_LOOPING, 0);
  initialized = true;
  ready = true;
  return true;
}

// A second call finds no stream and no buffers, so it only resets the flags and the count. `ready`
// is kept for a culled stream that will be set up again.
void AudioFileStreamSource::freeStream() {
  initialized = false;
  if (stream && ResourceManager)
    ResourceManager->closeStream(stream);
  stream = nullptr;
  if (buffersMade) {
    alSourceStop(source);
    alGetError();
    alSourcei(source, AL_BUFFER, 0);
    alGetError();
    if (bufferList[0])
      alDeleteBuffers(BufferCount, bufferList);
    alGetError();
    memset(bufferList, 0, sizeof(bufferList));
    buffersMade = false;
  }
  queuedCount = 0;
}

void AudioFileStreamSource::pause() { alSourcePause(source); }

void AudioFileStreamSource::unpause() { alSourcePlay(source); }

AudioStreamSource* AudioStreamSourceFactory::getNewInstance(const char* name) {
  if (!name)
    return nullptr;
  if (dStricmp(name, "oggMixedStream") == 0)
    return new OggMixedStreamSource(name);
  const size_t len = strlen(name);
  // The length test keeps the pointer from landing before the start of the name; ".ogg" alone,
  // with 4 characters, is still accepted.
  if (len > 3 && dStricmp(name + len - 4, ".ogg") == 0)
    return new VorbisStreamSource(name);
  if (len > 3 && dStricmp(name + len - 4, ".wav") == 0)
    return new WavStreamSource(name);
  return nullptr;
}

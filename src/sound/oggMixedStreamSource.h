// OggMixedStreamSource: a stream whose buffers a producer outside the sound layer fills and
// queues. It owns 128 device buffers: GetAvailableBuffer hands out each unused one once, then
// recycles buffers the device has processed; the producer fills the buffer (alBufferData, any
// format the device accepts) and gives it to QueueBuffer. The stream never ends by itself.
#ifndef KALVO_SOUND_OGGMIXEDSTREAMSOURCE_H
#define KALVO_SOUND_OGGMIXEDSTREAMSOURCE_H

#include "sound/audioStreamSource.h"

class OggMixedStreamSource : public AudioStreamSource {
public:
  static constexpr U32 BufferCount = 128;

  U32 bufferList[BufferCount];
  bool bufferInUse[BufferCount];
  bool buffersMade = false;

  explicit OggMixedStreamSource(const char* name);
  ~OggMixedStreamSource() override;

  bool initStream(bool preload) override;
  bool updateBuffers() override;
  void freeStream() override;
  F32 getElapsedTime() override;
  F32 getTotalTime() override;
  bool seekToTime(F32 seconds) override;
  void pause() override;
  void unpause() override;

  // A buffer to fill: the next one never handed out, else one the device has processed (taken
  // off the queue); 0 when none is free or the buffers are not made.
  U32 GetAvailableBuffer();
  // Queues a filled buffer on the stream's source; true when the device took it.
  bool QueueBuffer(U32 buffer);
};

#endif

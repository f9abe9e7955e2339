// Audio::Description: the plain play settings that every sound keeps a copy of.
//
// The `AudioDescription` datablock carries one, sound sources and streams copy it when they are
// made. All zero means: silent, not looping, not streamed, two-dimensional, channel 0. Plain data:
// copied and zeroed as a whole.
#ifndef KALVO_SOUND_AUDIODESCRIPTION_H
#define KALVO_SOUND_AUDIODESCRIPTION_H

#include "math/mPoint.h"
#include "platform/types.h"

namespace Audio {

struct Description {
  F32 volume;
  F32 priority;
  bool isLooping;
  bool isStreaming;
  bool is3D;
  F32 referenceDistance;
  F32 maxDistance;
  S32 coneInsideAngle;  // degrees
  S32 coneOutsideAngle;
  F32 coneOutsideVolume;
  Point3F coneVector;
  F32 environmentLevel;
  S32 loopCount;
  S32 minLoopGap;  // milliseconds
  S32 maxLoopGap;
  S32 type;  // the volume channel, 0 to 31
  bool wiimote;  // plays on the speaker of remote 0
};

}  // namespace Audio

class AudioSampleEnvironment;

#endif

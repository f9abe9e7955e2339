// Fuzz target: a .dsp file. readDsp on the preloaded disc file (its memory handed to the device
// in place) and through a memory stream (the frame allocator's copy); each buffer's channel
// blocks then set up the voices and play for a few frames. The device clamps a block's sample
// count to its frames, so no voice reads past the file.
#include "core/frameAllocator.h"
#include "soundFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::SoundInput::kMaxBytes)
    return 0;
  fuzz::SoundInput in("fuzz.dsp", data, size);
  const U32 mark = FrameAllocator::getWaterMark();
  in.play(in.decodeMemory(data, size, &AudioBuffer::readDsp), 6);
  if (FrameAllocator::getWaterMark() != mark)
    __builtin_trap();
  AudioBuffer fromDisc(StringTable->insert("fuzz.dsp"));
  in.play(fromDisc.getALBuffer(), 6);
  return 0;
}

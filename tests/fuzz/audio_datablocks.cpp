// The network forms of the four audio datablocks (unpackData) from the input's bits: the first
// byte picks the class (its value modulo 4), the rest is the packet. Oracles: every value read
// lies in the range its encoding can carry (unit floats 0..1, ranged floats within their bounds,
// offset integers within lo .. lo + 2^n - 1, the type 0..7, ids 3..1026 or none, a file name of at
// most 255 characters); then the datablock packs again.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "sound/audioDataBlock.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: audio_datablocks: %s\n", what);
  abort();
}

void within(F32 v, F32 lo, F32 hi, const char* what) {
  // A small tolerance for the rounding of lo + (hi - lo) * q / (2^n - 1).
  const F32 slack = (hi - lo) * 1e-5f;
  if (!(v >= lo - slack && v <= hi + slack))
    fail(what);
}

void withinInt(S32 v, S32 lo, S32 bits, const char* what) {
  if (v < lo || v > lo + S32((1u << bits) - 1))
    fail(what);
}

void checkDescription(const AudioDescription& d) {
  const Audio::Description& a = d.mDescription;
  within(a.volume, 0, 1, "volume");
  within(a.priority, 0, 1, "priority");
  if (a.is3D) {
    withinInt(a.coneInsideAngle, 0, 9, "coneInsideAngle");
    withinInt(a.coneOutsideAngle, 0, 9, "coneOutsideAngle");
    within(a.coneOutsideVolume, 0, 1, "coneOutsideVolume");
    within(a.coneVector.len(), 0.99f, 1.01f, "coneVector is a unit vector");
  }
  withinInt(a.type, 0, 3, "type");
}

void checkProfile(const AudioProfile& p) {
  if (p.mDescriptionId != 0 && (p.mDescriptionId < 3 || p.mDescriptionId > 1026))
    fail("description id");
  if (p.mFilename && strlen(p.mFilename) > 255)
    fail("a file name over 255 characters");
}

void checkEnvironment(const AudioEnvironment& e) {
  withinInt(e.mRoom, 0, 5, "room");
  if (e.mUseRoom)
    return;
  withinInt(e.mRoomHF, -10000, 14, "roomHF");
  withinInt(e.mReflections, -10000, 15, "reflections");
  withinInt(e.mReverb, -10000, 14, "reverb");
  within(e.mRoomRolloffFactor, 0.1f, 10.0f, "roomRolloffFactor");
  within(e.mDecayTime, 0.1f, 20.0f, "decayTime");
  within(e.mDecayHFRatio, 0.1f, 20.0f, "decayHFRatio");
  within(e.mReflectionsDelay, 0.0f, 0.3f, "reflectionsDelay");
  within(e.mReverbDelay, 0.0f, 0.1f, "reverbDelay");
  withinInt(e.mRoomVolume, -10000, 14, "roomVolume");
  within(e.mEffectVolume, 0.0f, 1.0f, "effectVolume");
  within(e.mDamping, 0.0f, 2.0f, "damping");
  within(e.mEnvironmentSize, 1.0f, 100.0f, "environmentSize");
  within(e.mEnvironmentDiffusion, 0.0f, 1.0f, "environmentDiffusion");
  within(e.mAirAbsorption, -100.0f, 0.0f, "airAbsorption");
  withinInt(e.mFlags, 0, 6, "flags");
}

void checkSample(const AudioSampleEnvironment& s) {
  withinInt(s.mDirect, -10000, 14, "direct");
  withinInt(s.mDirectHF, -10000, 14, "directHF");
  withinInt(s.mRoom, -10000, 14, "room");
  withinInt(s.mRoomHF, -10000, 14, "room high-frequency level");
  within(s.mObstruction, 0.0f, 1.0f, "obstruction");
  within(s.mObstructionLFRatio, 0.0f, 1.0f, "obstructionLFRatio");
  within(s.mOcclusion, 0.0f, 1.0f, "occlusion");
  within(s.mOcclusionLFRatio, 0.0f, 1.0f, "occlusionLFRatio");
  within(s.mOcclusionRoomRatio, 0.0f, 10.0f, "occlusionRoomRatio");
  within(s.mRoomRolloff, 0.0f, 10.0f, "roomRolloff");
  within(s.mAirAbsorption, 0.0f, 10.0f, "airAbsorption");
  withinInt(s.mOutsideVolumeHF, -10000, 14, "outsideVolumeHF");
  withinInt(s.mFlags, 0, 3, "flags");
}

template <class T> void roundTrip(BitStream& in, void (*check)(const T&)) {
  T* block = new T;
  block->unpackData(&in);
  check(*block);
  U8 out[600];
  BitStream again(out, sizeof(out));
  block->packData(&again);
  delete block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size < 1)
    return 0;
  // The packet in its own block, so a read outside it is seen by the address sanitizer.
  std::vector<U8> packet(data + 1, data + size);
  BitStream stream(packet.data(), S32(packet.size()));
  switch (data[0] % 4) {
    case 0: roundTrip<AudioDescription>(stream, checkDescription); break;
    case 1: roundTrip<AudioProfile>(stream, checkProfile); break;
    case 2: roundTrip<AudioEnvironment>(stream, checkEnvironment); break;
    default: roundTrip<AudioSampleEnvironment>(stream, checkSample); break;
  }
  return 0;
}

// The audio datablocks: their checks when added from script, the pointer fields, and the network
// form, packed by a server datablock into a real BitStream and unpacked into a fresh client copy.
#include "soundLayerFixture.h"

#include <math.h>

#include "console/simBase.h"
#include "core/bitStream.h"
#include "platform/consoleLink.h"

namespace slayer {
namespace {

// Null when no object has that name or when it is of another class, since the cast is checked at
// run time. Most callers dereference the result at once, so a datablock that failed to be added
// shows up as a crash there, not as a failed expectation.
template <class T> T* find(const char* name) { return dynamic_cast<T*>(Sim::findObject(name)); }

// Packs the server's datablock and unpacks it into `client`; the bits written.
template <class T> S32 roundTrip(T* server, T* client, U8* bytes, S32 size) {
  // Writer and reader sit on the same bytes, and the reader is given the whole array, not the
  // count written. A field packed and unpacked at different widths would therefore still read
  // something; comparing the two end positions is what exposes it.
  BitStream out(bytes, size);
  server->packData(&out);
  const S32 bits = out.getBitPosition();
  BitStream in(bytes, size);
  client->unpackData(&in);
  EXPECT_EQ(in.getBitPosition(), bits) << "the reader takes what the writer wrote";
  return bits;
}

TEST_F(SoundLayer, DescriptionsAreCorrectedWhenAdded) {
  ev(R"CS(
datablock AudioDescription(Gaps) { volume = 1.5; loopCount = -7; minLoopGap = 500; maxLoopGap = 100;
  type = 40; };
datablock AudioDescription(Far) { is3D = true; referenceDistance = 10; maxDistance = 5;
  coneInsideAngle = 90; coneOutsideAngle = 400; coneVector = "0 0 2"; environmentLevel = 3; };
datablock AudioDescription(Narrow) { is3D = true; coneInsideAngle = 90; coneOutsideAngle = 30; };
datablock AudioDescription(Flat) { referenceDistance = -4; maxDistance = -8; coneInsideAngle = 999;
  coneOutsideVolume = 7; type = -1; };
)CS");
  // Each field breaks a different rule: 1.5 is cut to 1, any loop count below -1 becomes -1, the
  // maximum gap of 100 is raised to the minimum of 500, and channel 40 falls back to 0.
  const Audio::Description& g = find<AudioDescription>("Gaps")->mDescription;
  EXPECT_EQ(g.volume, 1.0f);
  EXPECT_EQ(g.loopCount, -1);
  EXPECT_EQ(g.minLoopGap, 500);
  EXPECT_EQ(g.maxLoopGap, 500);
  EXPECT_EQ(g.type, 0);
  const Audio::Description& f = find<AudioDescription>("Far")->mDescription;
  // A maximum distance of 5 lies inside the reference distance of 10, so it becomes the reference
  // plus 0.01. The cone vector is normalised, from length 2 to length 1.
  EXPECT_EQ(f.maxDistance, 10.01f);
  EXPECT_EQ(f.coneOutsideAngle, 360);
  EXPECT_EQ(f.coneVector, Point3F(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(f.environmentLevel, 1.0f);
  // The outside cone may not be narrower than the inside one: 30 is raised to 90.
  EXPECT_EQ(find<AudioDescription>("Narrow")->mDescription.coneOutsideAngle, 90);
  const Audio::Description& flat = find<AudioDescription>("Flat")->mDescription;
  EXPECT_EQ(flat.referenceDistance, -4.0f) << "not 3D: distances and cones stay";
  EXPECT_EQ(flat.coneInsideAngle, 999);
  EXPECT_EQ(flat.coneOutsideVolume, 7.0f);
  EXPECT_EQ(flat.type, 0) << "a negative channel is refused like 32";
}

TEST_F(SoundLayer, PointerFieldsResolveOnlyTheirClass) {
  ev(R"CS(
datablock AudioDescription(Desc) { volume = 1; };
datablock AudioSampleEnvironment(Env) { direct = 0; };
datablock AudioProfile(WrongClass) { filename = "long.wav"; description = Env; environment = Env; };
datablock AudioProfile(RightClass) { filename = "long.wav"; description = Desc; };
)CS");
  EXPECT_TRUE(logged("Object 'Env' is not a member of the 'AudioDescription' data block class"));
  AudioProfile* p = find<AudioProfile>("WrongClass");
  ASSERT_NE(p, nullptr) << "still added";
  // The refused assignment leaves the field null and does not stop the add. The same Env is
  // accepted by the environment field, whose class it matches.
  EXPECT_EQ(p->mDescriptionObject, nullptr);
  EXPECT_EQ(ev("return WrongClass.environment;"), "Env");
  // A null pointer field reads back in script as an empty string.
  EXPECT_EQ(ev("return WrongClass.description;"), "");
  EXPECT_EQ(ev("return RightClass.description;"), "Desc");

  lines().clear();
  AudioDescription* slot = find<AudioDescription>("Desc");
  const char* two[] = {"Desc", "Desc"};
  // Goes straight to the type's setter with an argument count of 2, which must be refused before
  // the slot is written.
  ConsoleBaseType::getType(TypeAudioDescriptionPtr)->setData(&slot, 2, two, nullptr, BitSet32());
  EXPECT_TRUE(logged("Cannot set multiple args to a single pointer."));
  EXPECT_EQ(slot, find<AudioDescription>("Desc")) << "unchanged";
}

TEST_F(SoundLayer, AProfileOverANewDescriptionFails) {
  ev(R"CS(
new AudioDescription(Plain) { volume = 1; };
datablock AudioProfile(Bad) { filename = "long.wav"; description = Plain; };
datablock AudioProfile(NoDescription) { filename = "long.wav"; };
)CS");
  // Plain was made with new, not datablock, so a profile pointing at it could not be sent, and its
  // add is refused. Having no description at all is no error, as NoDescription shows.
  EXPECT_TRUE(logged("AudioProfile: data dataBlock not networkable (use datablock to create)."));
  EXPECT_EQ(Sim::findObject("Bad"), nullptr);
  EXPECT_NE(Sim::findObject("NoDescription"), nullptr);
}

TEST_F(SoundLayer, DescriptionsAndProfilesTravelBitExact) {
  ev(R"CS(
datablock AudioDescription(Sent) { volume = 0.75; priority = 0.5; isLooping = true; loopCount = 3;
  minLoopGap = 100; maxLoopGap = 900; is3D = true; referenceDistance = 2.5; maxDistance = 40;
  coneInsideAngle = 90; coneOutsideAngle = 270; coneOutsideVolume = 0.25; coneVector = "0 1 0";
  environmentLevel = 0.5; type = 9; wiimote = true; };
datablock AudioDescription(Plain2D) { isLooping = false; loopCount = 8; referenceDistance = 3; };
datablock AudioSampleEnvironment(Env) { direct = -300; };
datablock AudioProfile(WithAll) { filename = "long.wav"; description = Sent; environment = Env;
  preload = true; };
datablock AudioProfile(Bare) { filename = "long.wav"; };
)CS");
  U8 bytes[256];
  AudioDescription* server = find<AudioDescription>("Sent");
  ASSERT_EQ(server->mDescription.type, 9) << "a server keeps type 9";
  // Built on the stack and never registered, so it starts from the constructor's defaults and
  // whatever differs afterwards came through the stream.
  AudioDescription client;
  roundTrip(server, &client, bytes, sizeof(bytes));
  const Audio::Description& c = client.mDescription;
  // 9 is 1001 in binary; the low three bits, 001, arrive.
  EXPECT_EQ(c.type, 1) << "the type travels in three bits";
  // 0.75 * 63 = 47.25 is sent as 47, and 0.5 * 63 = 31.5 as 31. The environment level below comes
  // back as exactly 0.5, so it does not go through this encoding.
  EXPECT_EQ(c.volume, 47.0f / 63) << "unit float of 6 bits, truncated";
  EXPECT_EQ(c.priority, 31.0f / 63);
  EXPECT_TRUE(c.isLooping);
  EXPECT_EQ(c.loopCount, 3);
  EXPECT_EQ(c.maxLoopGap, 900);
  EXPECT_EQ(c.referenceDistance, 2.5f);
  EXPECT_EQ(c.maxDistance, 40.0f);
  EXPECT_EQ(c.coneOutsideAngle, 270);
  EXPECT_NEAR(c.coneVector.y, 1.0f, 0.01f);
  EXPECT_EQ(c.environmentLevel, 0.5f);
  EXPECT_TRUE(c.wiimote);

  // Values not sent keep the receiver's defaults.
  AudioDescription flatClient;
  // The loop count depends on isLooping and the distances on is3D; both are off here, so the 8 and
  // the 3 stay behind.
  roundTrip(find<AudioDescription>("Plain2D"), &flatClient, bytes, sizeof(bytes));
  EXPECT_EQ(flatClient.mDescription.loopCount, -1);
  EXPECT_EQ(flatClient.mDescription.referenceDistance, 1.0f);

  AudioProfile profileClient;
  roundTrip(find<AudioProfile>("WithAll"), &profileClient, bytes, sizeof(bytes));
  // Client and server share one Sim here, so the id that arrives resolves to the server's own
  // object.
  EXPECT_EQ(profileClient.mDescriptionObject, server);
  EXPECT_EQ(profileClient.mDescriptionId, server->getId());
  EXPECT_EQ(profileClient.mSampleEnvironment, find<AudioSampleEnvironment>("Env"));
  EXPECT_TRUE(profileClient.mPreload);
  EXPECT_STREQ(profileClient.mFilename, find<AudioProfile>("WithAll")->mFilename);
  AudioProfile bareClient;
  // Set beforehand so that the null below proves unpackData clears an old pointer, not merely that
  // it was never set.
  bareClient.mDescriptionObject = server;
  roundTrip(find<AudioProfile>("Bare"), &bareClient, bytes, sizeof(bytes));
  EXPECT_EQ(bareClient.mDescriptionObject, nullptr);
  EXPECT_EQ(bareClient.mDescriptionId, 0u);
}

TEST_F(SoundLayer, EnvironmentsTravelInTheirRangedEncodings) {
  ev(R"CS(
datablock AudioEnvironment(Room) { useRoom = true; room = "CAVE"; roomHF = -500; };
datablock AudioEnvironment(Detail) { useRoom = false; roomHF = -500; reflections = 2000;
  reverb = -10000; roomRolloffFactor = 5.0; decayTime = 20.0; decayHFRatio = 0.05;
  reflectionsDelay = 0.3; reverbDelay = 0.05; roomVolume = -1; effectVolume = 0.5; damping = 1;
  environmentSize = 100; environmentDiffusion = 0.25; airAbsorption = -50; flags = 63; };
datablock AudioSampleEnvironment(Sample) { direct = 1000; directHF = -10000; room = -5;
  obstruction = 1.0; obstructionLFRatio = 0.5; occlusion = 0.25; occlusionLFRatio = 0.75;
  occlusionRoomRatio = 10; roomRolloff = 5; airAbsorption = 2.5; outsideVolumeHF = -100; flags = 7; };
)CS");
  EXPECT_EQ(find<AudioEnvironment>("Room")->mRoom, 8);
  U8 bytes[256];
  AudioEnvironment roomClient;
  // One bit for the flag and five for the room number; roomHF = -500 is set on the server but not
  // sent.
  EXPECT_EQ(roundTrip(find<AudioEnvironment>("Room"), &roomClient, bytes, sizeof(bytes)), 6)
      << "the flag and the room number only";
  EXPECT_EQ(roomClient.mRoom, 8);
  EXPECT_EQ(roomClient.mRoomHF, 0) << "the rest keeps its defaults";

  AudioEnvironment client;
  roundTrip(find<AudioEnvironment>("Detail"), &client, bytes, sizeof(bytes));
  // The raw q of roomRolloffFactor: after the flag and 14 + 15 + 14 bits.
  BitStream raw(bytes, sizeof(bytes));
  // These reads must follow packData's order and widths exactly: 1 + 14 + 15 + 14 puts the factor
  // at bit 44.
  raw.readFlag();
  raw.readInt(14);
  raw.readInt(15);
  raw.readInt(14);
  // (5.0 - 0.1) / 9.9 * 255 = 126.2, truncated to 126; going back, 0.1 + 126 / 255 * 9.9 = 4.9918.
  EXPECT_EQ(raw.readInt(8), 126) << "5.0 of 0.1 to 10.0 in 8 bits";
  EXPECT_NEAR(client.mRoomRolloffFactor, 4.9918f, 0.0001f);
  EXPECT_EQ(client.mDecayTime, 20.0f) << "the top of the range is 255";
  EXPECT_EQ(client.mDecayHFRatio, 0.1f) << "below the range: 0";
  EXPECT_EQ(client.mRoomHF, -500);
  EXPECT_EQ(client.mReflections, 2000);
  EXPECT_EQ(client.mReverb, -10000);
  EXPECT_EQ(client.mRoomVolume, -1);
  EXPECT_NEAR(client.mEffectVolume, 0.5f, 0.5f / 255);
  // The tolerance is one step of a range 100 wide in ten bits, about 0.098.
  EXPECT_NEAR(client.mAirAbsorption, -50.0f, 100.0f / 1023);
  // 63 has all six low bits set, so a narrower field would lose one.
  EXPECT_EQ(client.mFlags, 63);

  AudioSampleEnvironment sample;
  roundTrip(find<AudioSampleEnvironment>("Sample"), &sample, bytes, sizeof(bytes));
  EXPECT_EQ(sample.mDirect, 1000);
  EXPECT_EQ(sample.mDirectHF, -10000);
  EXPECT_EQ(sample.mRoom, -5);
  EXPECT_EQ(sample.mObstruction, 1.0f);
  EXPECT_NEAR(sample.mOcclusionRoomRatio, 10.0f, 1e-5f);
  // One step of a range 10 wide in nine bits, about 0.02.
  EXPECT_NEAR(sample.mAirAbsorption, 2.5f, 10.0f / 511);
  EXPECT_EQ(sample.mOutsideVolumeHF, -100);
  EXPECT_EQ(sample.mFlags, 7);
}

}  // namespace
}  // namespace slayer

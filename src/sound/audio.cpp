// The sound seams: the audio profile datablock, its console type, and the source calls.
#include "sound/audio.h"

#include "console/console.h"
#include "console/simBase.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

IMPLEMENT_CO_DATABLOCK_V1(AudioProfile);

AudioProfile::AudioProfile() = default;

void AudioProfile::initPersistFields() { Parent::initPersistFields(); }

namespace {

AudioCallTap sTap = nullptr;

class TypeAudioProfilePtrType final : public ConsoleBaseType {
public:
  TypeAudioProfilePtrType()
      : ConsoleBaseType(S32(sizeof(AudioProfile*)), &TypeAudioProfilePtr, "TypeAudioProfilePtr") {}
  void setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) override {
    if (argc != 1) {
      Con::printf("(TypeAudioProfilePtr) Cannot set multiple args to a single AudioProfile.");
      return;
    }
    AudioProfile* profile = nullptr;
    if (argv[0] && argv[0][0])
      Sim::findObject(argv[0], profile);
    *static_cast<AudioProfile**>(data) = profile;
  }
  const char* getData(void* data, const EnumTable*, BitSet32) override {
    AudioProfile* profile = *static_cast<AudioProfile**>(data);
    if (!profile)
      return "";
    if (profile->getName())
      return profile->getName();
    return profile->getIdString();
  }
  const char* getTypeClassName() override { return "AudioProfile"; }
};

}  // namespace

S32 TypeAudioProfilePtr = -1;
static TypeAudioProfilePtrType sTypeAudioProfilePtr;

U32 alxCreateSource(const AudioProfile* profile, const MatrixF*) {
  if (sTap)
    sTap(profile, 0, false);
  return 0;
}

void alxPlay(U32 handle) {
  if (sTap)
    sTap(nullptr, handle, true);
}

void alxSetCallTap(AudioCallTap tap) { sTap = tap; }

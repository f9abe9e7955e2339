// KalvoProfiles: the profile files' names, the can-save flag and loading the records from flash.
#include "kalvo/kalvoProfiles.h"

#include <string.h>

#include "shell/flashStream.h"

const char* const KalvoProfiles::FILENAMES[ProfileCount] = {"prof01.dat", "prof02.dat",
                                                            "prof03.dat"};
bool KalvoProfiles::smCanSave = true;
U8 KalvoProfiles::smRecords[ProfileCount][RecordSize];

U32 KalvoProfiles::LoadProfiles() {
  U32 loaded = 0;
  for (U32 i = 0; i < ProfileCount; i++) {
    FlashStream* stream = new FlashStream;
    if (stream->open(FILENAMES[i], Stream::Read)) {
      U32 version = 0;
      // Read into a scratch record first: a file cut short must not leave half a profile.
      static U8 scratch[RecordSize];
      if (stream->read(&version) && version == FileVersion && stream->read(RecordSize, scratch)) {
        memcpy(smRecords[i], scratch, RecordSize);
        loaded++;
      }
      stream->close();
    }
    delete stream;
  }
  return loaded;
}

void KalvoProfiles::installFlashHooks() {
  static const FlashProfileHooks hooks = {FILENAMES, ProfileCount, FileSize,
                                          [] { smCanSave = false; }, [] { LoadProfiles(); }};
  flashSetProfileHooks(&hooks);
}

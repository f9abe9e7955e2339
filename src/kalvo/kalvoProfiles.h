// KalvoProfiles: the game's three save profiles as internal flash stores them, one file each
// ("prof01.dat", "prof02.dat", "prof03.dat", 32,768 bytes): a 32-bit little-endian version that
// must be 2, the 8,104-byte profile record, then zeros. This is the part of the game's profiles
// that the save set-up needs (the file names, the can-save flag, loading); what the record's bytes
// mean belongs to the game's own profile code, which reads them from `smRecords`.
#ifndef KALVO_KALVO_KALVOPROFILES_H
#define KALVO_KALVO_KALVOPROFILES_H

#include "platform/types.h"

class KalvoProfiles {
public:
  enum : U32 { ProfileCount = 3, RecordSize = 8104, FileVersion = 2, FileSize = 32768 };

  static const char* const FILENAMES[ProfileCount];
  // True by default; cleared when the player chooses to continue without saving. While false the
  // game neither loads nor saves its active profile.
  static bool smCanSave;
  // The records as last loaded (all zero until a profile file with version 2 was read whole).
  static U8 smRecords[ProfileCount][RecordSize];

  // Loads the three profiles in turn from flash; a profile whose file does not open, has another
  // version or is cut short keeps its record as it was. Returns the number loaded.
  static U32 LoadProfiles();
  // Hands the file names, the can-save flag and LoadProfiles to the save set-up of the shell.
  static void installFlashHooks();
};

#endif

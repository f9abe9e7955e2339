// The player's save profiles: `SProfile`, one player's progress as the 8,104-byte record that the
// save files hold, and `KalvoProfiles`, the script object that keeps the three profiles, knows
// the active one and loads and saves it.
//
// Save file ("prof01.dat", "prof02.dat", "prof03.dat" for profiles 0, 1, 2; 32,768 bytes each):
//
//   offset 0      4 bytes   format version, little-endian; only 2 (02 00 00 00) is read
//   offset 4      8,104     the record, byte for byte
//   offset 8,108  24,660    zero bytes
//
// The record is kept in memory exactly as the file holds it, and every field is read and written
// through the big-endian accessors below at the offsets of KALVO_PROFILE_FIELDS (never by copying
// a struct), so padding and bytes the game does not know are carried through unchanged. Boolean
// bytes are written 0 or 1 and read as true for any non-zero byte; a name field without its
// terminating zero reads as its first 31 characters. Neither is changed in the record by reading.
//
// Nothing is saved on its own: a profile reaches its file only through SaveActiveProfile. The save
// storage (shell/flashStream.h) loads the three profiles when a script's FlashStreamInit has been
// carried out, and clears the can-save flag when the player chooses to go on without saving;
// while that flag is clear no file is touched. Main thread only.
#ifndef KALVO_KALVO_KALVOPROFILES_H
#define KALVO_KALVO_KALVOPROFILES_H

#include "console/simBase.h"
#include "platform/types.h"

// The record's fields: X(name, offset, size, then up to three indices as count and stride; a
// count of 1 is no index). The offset is that of index 0 in every dimension, relative to the
// record's first byte; an entry at indices (a, b, c) lies at offset + a*strideA + b*strideB +
// c*strideC. Sizes: 32 the name's characters, 4 a signed 32-bit big-endian word, 1 a byte.
//
//   city block c   at 36 + 2,368 c: 14 order entries of 168 bytes, 14 trophy bytes at 2,352,
//                  new-trophies byte at 2,366, introduction-video byte at 2,367
//   order entry o  at 168 o: rank, unlocked, visited, opening video, ending video, 3 padding,
//                  then 20 task entries of 8 bytes at 8 (score word, rank byte, 3 padding)
//   odd-job group g at 7,140 + 240 g: 20 entries of 12 bytes (unlocked byte, 3 padding, time
//                  word, rank byte, 3 padding)
//   8,100 city tutorial disabled, 8,101 order tutorial disabled, 8,102 two bytes of padding
#define KALVO_PROFILE_FIELDS(X)                                            \
  X(PlayerName, 0, 32, 1, 0, 1, 0, 1, 0)                                   \
  X(MusicVolume, 32, 1, 1, 0, 1, 0, 1, 0)                                  \
  X(SoundVolume, 33, 1, 1, 0, 1, 0, 1, 0)                                  \
  X(VoiceVolume, 34, 1, 1, 0, 1, 0, 1, 0)                                  \
  X(Language, 35, 1, 1, 0, 1, 0, 1, 0)                                     \
  X(OrderRank, 36, 1, 3, 2368, 14, 168, 1, 0)                              \
  X(OrderUnlocked, 37, 1, 3, 2368, 14, 168, 1, 0)                          \
  X(OrderVisited, 38, 1, 3, 2368, 14, 168, 1, 0)                           \
  X(OpeningVideoDisabled, 39, 1, 3, 2368, 14, 168, 1, 0)                   \
  X(EndingVideoDisabled, 40, 1, 3, 2368, 14, 168, 1, 0)                    \
  X(TaskScore, 44, 4, 3, 2368, 14, 168, 20, 8)                             \
  X(TaskRank, 48, 1, 3, 2368, 14, 168, 20, 8)                              \
  X(TrophyUnlocked, 2388, 1, 3, 2368, 14, 1, 1, 0)                         \
  X(NewTrophiesAvailable, 2402, 1, 3, 2368, 1, 0, 1, 0)                    \
  X(IntroductionVideoDisabled, 2403, 1, 3, 2368, 1, 0, 1, 0)               \
  X(OddJobUnlocked, 7140, 1, 4, 240, 20, 12, 1, 0)                         \
  X(OddJobTime, 7144, 4, 4, 240, 20, 12, 1, 0)                             \
  X(OddJobRank, 7148, 1, 4, 240, 20, 12, 1, 0)                             \
  X(CityTutorialDisabled, 8100, 1, 1, 0, 1, 0, 1, 0)                       \
  X(OrderTutorialDisabled, 8101, 1, 1, 0, 1, 0, 1, 0)

class SProfile {
public:
  enum : U32 {
    Size = 8104,
    NameSize = 32,
    NameMax = 31,  // characters of a name; the 32nd byte is its terminating zero
    CityCount = 3,
    OrderCount = 14,
    TaskCount = 20,
    TrophyCount = 14,
    OddJobGroupCount = 4,
    OddJobCount = 20,
  };

  enum Field : U32 {
#define KALVO_PROFILE_FIELD_ID(name, ...) name,
    KALVO_PROFILE_FIELDS(KALVO_PROFILE_FIELD_ID)
#undef KALVO_PROFILE_FIELD_ID
        FieldCount
  };

  struct FieldSpec {
    const char* name;
    U32 offset;
    U32 size;
    U32 count[3];
    U32 stride[3];
  };
  static const FieldSpec smFields[FieldCount];

  SProfile() { Reset(); }

  // Every byte zero, then music volume 6, sound and voice volume 10, language 255, order 0 of
  // each city unlocked and odd job 0 of groups 1 to 3 unlocked.
  void Reset();

  // True when every index lies below its dimension's count (unused dimensions take only 0).
  static bool inRange(Field f, U32 a = 0, U32 b = 0, U32 c = 0);
  // The record offset of an entry; the indices must be in range.
  static U32 offsetOf(Field f, U32 a = 0, U32 b = 0, U32 c = 0);

  // Entries of 1-byte fields and 4-byte fields; indices in range.
  U8 getByte(Field f, U32 a = 0, U32 b = 0, U32 c = 0) const;
  void setByte(Field f, U8 value, U32 a = 0, U32 b = 0, U32 c = 0);
  bool getFlag(Field f, U32 a = 0, U32 b = 0, U32 c = 0) const { return getByte(f, a, b, c) != 0; }
  void setFlag(Field f, bool value, U32 a = 0, U32 b = 0, U32 c = 0) {
    setByte(f, value ? 1 : 0, a, b, c);
  }
  S32 getWord(Field f, U32 a = 0, U32 b = 0, U32 c = 0) const;
  void setWord(Field f, S32 value, U32 a = 0, U32 b = 0, U32 c = 0);

  // The name's characters up to its terminating zero or NameMax of them, terminated, into out.
  void getName(char out[NameSize]) const;
  // The first NameMax characters of text (fewer when it ends earlier), then a terminating zero;
  // the name field's bytes after that zero keep what they held.
  void setName(const char* text);

  const U8* bytes() const { return mBytes; }
  U8* bytes() { return mBytes; }

private:
  U8 mBytes[Size];
};

class KalvoProfiles : public SimObject {
  typedef SimObject Parent;

public:
  enum : U32 { ProfileCount = 3, FileVersion = 2, FileSize = 32768 };

  static const char* const FILENAMES[ProfileCount];

  KalvoProfiles();
  ~KalvoProfiles() override;
  DECLARE_CONOBJECT(KalvoProfiles);

  // The store that was constructed last and still exists, or null.
  static KalvoProfiles* Instance() { return m_sInstance; }

  // Loads profile 0, 1 and 2, each made active in turn, then makes profile 0 active.
  void LoadProfiles();
  // Reads the active profile's file: true when it opened and held version 2, whose record then
  // replaced the active one. On any other outcome the record is left as it was.
  bool LoadActiveProfile();
  // Writes the active profile's whole file: true only when the file opened, every write went
  // through and the close (which commits the file) succeeded.
  bool SaveActiveProfile();
  // The defaults of profile `index` (0 to 2; others ignored), in memory only.
  void ResetProfile(S32 index);
  void SetActiveProfile(S32 index);
  S32 GetActiveProfile() const { return mActiveProfile; }
  bool CanSave() const { return mCanSave; }
  void SetCanSave(bool canSave) { mCanSave = canSave; }
  // Every trophy, order and odd job of the active profile unlocked, orders visited, order and
  // odd-job ranks 5, odd-job times 0. Scores, task ranks, new-trophies, video and tutorial flags,
  // name, volumes and language stay.
  void UnlockAll();

  // Profile `index` as held in memory (tests; index 0 to 2).
  const SProfile& GetProfile(U32 index) const { return mProfiles[index]; }

  // The fields of the active profile. Indices out of range: a setter does nothing, a getter
  // returns false, 0 (ranks) or -1 (score, time).
  void GetPlayerName(char out[SProfile::NameSize]) const;
  void SetPlayerName(const char* name);
  U8 GetMusicVolume() const;
  void SetMusicVolume(U8 value);
  U8 GetSoundVolume() const;
  void SetSoundVolume(U8 value);
  U8 GetVoiceVolume() const;
  void SetVoiceVolume(U8 value);
  U8 GetLanguage() const;
  void SetLanguage(U8 value);
  bool IsCityTutorialDisabled() const;
  void SetCityTutorialDisabled(bool value);
  bool IsOrderTutorialDisabled() const;
  void SetOrderTutorialDisabled(bool value);
  bool IsTrophyUnlocked(U8 city, U8 trophy) const;
  // Also sets the city's new-trophies flag when the trophy goes from locked to unlocked; never
  // clears it.
  void SetTrophyUnlocked(U8 city, U8 trophy, bool value);
  bool AreNewTrophiesAvailable(U8 city) const;
  void SetNewTrophiesAvailable(U8 city, bool value);
  bool IsIntroductionVideoDisabled(U8 city) const;
  void SetIntroductionVideoDisabled(U8 city, bool value);
  bool IsOrderUnlocked(U8 city, U8 order) const;
  void SetOrderUnlocked(U8 city, U8 order, bool value);
  bool IsOrderVisited(U8 city, U8 order) const;
  void SetOrderVisited(U8 city, U8 order, bool value);
  bool IsOpeningVideoDisabled(U8 city, U8 order) const;
  void SetOpeningVideoDisabled(U8 city, U8 order, bool value);
  bool IsEndingVideoDisabled(U8 city, U8 order) const;
  void SetEndingVideoDisabled(U8 city, U8 order, bool value);
  U8 GetOrderRank(U8 city, U8 order) const;
  void SetOrderRank(U8 city, U8 order, U8 value);
  S32 GetTaskScore(U8 city, U8 order, U8 task) const;
  void SetTaskScore(U8 city, U8 order, U8 task, S32 value);
  U8 GetTaskRank(U8 city, U8 order, U8 task) const;
  void SetTaskRank(U8 city, U8 order, U8 task, U8 value);
  bool IsOddJobUnlocked(U8 group, U8 job) const;
  void SetOddJobUnlocked(U8 group, U8 job, bool value);
  S32 GetOddJobTime(U8 group, U8 job) const;
  void SetOddJobtime(U8 group, U8 job, S32 value);
  U8 GetOddJobRank(U8 group, U8 job) const;
  void SetOddJobRank(U8 group, U8 job, U8 value);

  // Hands the save storage of the shell its access to the store: the profile file names,
  // clearing the instance's can-save flag and loading the instance's profiles (both do nothing
  // while no store exists). Called once at start-up.
  static void installFlashHooks();

private:
  static KalvoProfiles* m_sInstance;

  bool mCanSave;
  S32 mActiveProfile;
  SProfile mProfiles[ProfileCount];

  SProfile& active() { return mProfiles[mActiveProfile]; }
  const SProfile& active() const { return mProfiles[mActiveProfile]; }
};

#endif

// The save profiles: the record's field table and accessors, the store with its files, and the
// store's 48 script methods.
#include "kalvo/kalvoProfiles.h"

#include <string.h>

#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "shell/flashStream.h"

// ---- The record ---------------------------------------------------------------------------------

const SProfile::FieldSpec SProfile::smFields[FieldCount] = {
#define KALVO_PROFILE_FIELD_SPEC(name, offset, size, ca, sa, cb, sb, cc, sc) \
  {#name, offset, size, {ca, cb, cc}, {sa, sb, sc}},
    KALVO_PROFILE_FIELDS(KALVO_PROFILE_FIELD_SPEC)
#undef KALVO_PROFILE_FIELD_SPEC
};

namespace {

// The table must describe fields that lie inside the record, so that an index in range never
// reaches past it.
constexpr bool fieldsInsideRecord() {
  // The field list is expanded a second time into a constexpr table, because smFields is only
  // const and its members cannot be read while compiling.
  constexpr struct {
    U32 offset, size, ca, sa, cb, sb, cc, sc;
  } fields[] = {
#define KALVO_PROFILE_FIELD_END(name, offset, size, ca, sa, cb, sb, cc, sc) \
  {offset, size, ca, sa, cb, sb, cc, sc},
      KALVO_PROFILE_FIELDS(KALVO_PROFILE_FIELD_END)
#undef KALVO_PROFILE_FIELD_END
  };
  // The end of a field is its last element's offset plus the element size. A field at 100 with 3
  // elements 10 apart, each 4 bytes long, ends at 100 + 2 * 10 + 4 = 124. An end equal to the
  // record size still fits.
  for (const auto& f : fields)
    if (f.offset + (f.ca - 1) * f.sa + (f.cb - 1) * f.sb + (f.cc - 1) * f.sc + f.size >
        SProfile::Size)
      return false;
  return true;
}
// A wrong offset, count or stride in the field list therefore stops the build instead of reaching
// other memory at run time.
static_assert(fieldsInsideRecord(), "a profile field reaches past the record");

// Odd job 0 of these groups is unlocked in a new profile; group 0 has none.
constexpr U32 kFirstUnlockedOddJobGroup = 1;
// Rank given by UnlockAll to every order and odd job.
constexpr U8 kUnlockedRank = 5;

}  // namespace

// Puts a new profile's values in memory; the file changes only when the profile is saved. Clearing
// has to come first, since the lines after it set just the values that do not start at zero. The
// name becomes empty, and scores, times and ranks become 0.
void SProfile::Reset() {
  memset(mBytes, 0, sizeof(mBytes));
  setByte(MusicVolume, 6);
  setByte(SoundVolume, 10);
  setByte(VoiceVolume, 10);
  setByte(Language, 255);
  // Each city starts with its order 0 open and the others locked.
  for (U32 city = 0; city < CityCount; city++)
    setFlag(OrderUnlocked, true, city, 0);
  for (U32 group = kFirstUnlockedOddJobGroup; group < OddJobGroupCount; group++)
    setFlag(OddJobUnlocked, true, group, 0);
}

// The indices are unsigned, so an upper bound is enough. All three are tested, which means that a
// dimension a field does not use still needs a count above the index passed for it.
bool SProfile::inRange(Field f, U32 a, U32 b, U32 c) {
  const FieldSpec& s = smFields[f];
  return a < s.count[0] && b < s.count[1] && c < s.count[2];
}

// Each index moves by its own stride: a field at 200 with strides 20 and 4 puts element (2, 3) at
// 200 + 40 + 12 = 252. The assertion states a precondition, so code that takes indices from
// outside asks inRange first.
U32 SProfile::offsetOf(Field f, U32 a, U32 b, U32 c) {
  AssertFatal(inRange(f, a, b, c), "SProfile::offsetOf - index out of range");
  const FieldSpec& s = smFields[f];
  return s.offset + a * s.stride[0] + b * s.stride[1] + c * s.stride[2];
}

U8 SProfile::getByte(Field f, U32 a, U32 b, U32 c) const { return mBytes[offsetOf(f, a, b, c)]; }

void SProfile::setByte(Field f, U8 value, U32 a, U32 b, U32 c) {
  mBytes[offsetOf(f, a, b, c)] = value;
}

S32 SProfile::getWord(Field f, U32 a, U32 b, U32 c) const {
  const U8* p = mBytes + offsetOf(f, a, b, c);
  // Words are kept with the high byte first and put together byte by byte, so neither the
  // processor's byte order nor the field's alignment matters. Bytes 0, 0, 1, 44 give 300. The
  // casts to U32 keep the top byte from being shifted into a sign bit.
  return S32((U32(p[0]) << 24) | (U32(p[1]) << 16) | (U32(p[2]) << 8) | U32(p[3]));
}

void SProfile::setWord(Field f, S32 value, U32 a, U32 b, U32 c) {
  U8* p = mBytes + offsetOf(f, a, b, c);
  // Going through U32 gives negative values a fixed bit pattern: -1 is stored as four bytes of 255
  // and getWord returns it as -1.
  const U32 v = U32(value);
  p[0] = U8(v >> 24);
  p[1] = U8(v >> 16);
  p[2] = U8(v >> 8);
  p[3] = U8(v);
}

void SProfile::getName(char out[NameSize]) const {
  const U8* name = mBytes + offsetOf(PlayerName);
  U32 n = 0;
  // The length limit matters for a record that came from a file, where a terminator may be
  // missing. At most NameMax characters are copied and the zero follows them, so the caller's
  // buffer needs NameMax + 1 bytes.
  while (n < NameMax && name[n])
    n++;
  memcpy(out, name, n);
  out[n] = 0;
}

void SProfile::setName(const char* text) {
  U8* name = mBytes + offsetOf(PlayerName);
  U32 n = 0;
  // A longer text is cut to NameMax bytes. Bytes after the new terminator keep their old content:
  // "ab" written over "wxyz" leaves the z behind, and it is saved with the record, but getName
  // stops before it.
  while (n < NameMax && text[n]) {
    name[n] = U8(text[n]);
    n++;
  }
  name[n] = 0;
}

// ---- The store ----------------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KalvoProfiles);

// The position is the profile index, so changing the order would give players each other's saves.
// The save storage receives the same list through installFlashHooks.
const char* const KalvoProfiles::FILENAMES[ProfileCount] = {"prof01.dat", "prof02.dat",
                                                            "prof03.dat"};
// Lets the save storage's hooks, which carry no object, find the store; null while there is none.
KalvoProfiles* KalvoProfiles::m_sInstance = nullptr;

// The store made last becomes the instance.
KalvoProfiles::KalvoProfiles() : mCanSave(true), mActiveProfile(0) { m_sInstance = this; }

KalvoProfiles::~KalvoProfiles() {
  // Only its own: a store made later stays the instance that the save storage reaches.
  if (m_sInstance == this)
    m_sInstance = nullptr;
}

// Loading works on the active profile only, so the loop moves the selection through all of them
// and leaves profile 0 selected, whatever was active before. A profile whose file cannot be loaded
// keeps what it had in memory, and the loop goes on.
void KalvoProfiles::LoadProfiles() {
  for (S32 i = 0; i < S32(ProfileCount); i++) {
    SetActiveProfile(i);
    LoadActiveProfile();
  }
  SetActiveProfile(0);
}

bool KalvoProfiles::LoadActiveProfile() {
  // The flag stops loading as well as saving; the profile in memory stays usable.
  if (!mCanSave)
    return false;
  char name[256];
  dSprintf(name, sizeof(name), "%s", FILENAMES[mActiveProfile]);
  FlashStream* stream = new FlashStream;
  bool loaded = false;
  if (stream->open(name, Stream::Read)) {
    // A version word that cannot be read counts as another version. The record is read into a
    // copy first, so that a file cut short after its version leaves the profile as it was.
    U32 version = 0;
    if (stream->read(&version) && version == FileVersion) {
      // Being static, the buffer takes no stack space, but it is shared by all calls, so two loads
      // must not run at the same time.
      static U8 record[SProfile::Size];
      if (stream->read(SProfile::Size, record)) {
        memcpy(active().bytes(), record, SProfile::Size);
        loaded = true;
      }
    }
    // Reached after every successful open, also when the version or the record was not accepted.
    stream->close();
  }
  delete stream;
  return loaded;
}

// Writes the active profile whole and reports success only if each write and the final close
// worked. The record in memory is not changed, so a failed save can be tried again.
bool KalvoProfiles::SaveActiveProfile() {
  if (!mCanSave)
    return false;
  char name[256];
  dSprintf(name, sizeof(name), "%s", FILENAMES[mActiveProfile]);
  FlashStream* stream = new FlashStream;
  bool saved = false;
  if (stream->open(name, Stream::Write)) {
    // The file has a fixed size: 4 bytes of version, the record, then zeros up to FileSize. If the
    // record grows, this filling shrinks by the same amount.
    static const U8 zeros[FileSize - 4 - SProfile::Size] = {};
    // The chain stops at the first write that fails, and the stream is still closed below.
    saved = stream->write(U32(FileVersion)) && stream->write(SProfile::Size, active().bytes()) &&
            stream->write(sizeof(zeros), zeros);
    // The close commits the file: a failure there (reported through the status) loses the save.
    stream->close();
    // The status has to be read after the close and before the stream is deleted; an earlier look
    // would miss a failed commit.
    saved = saved && stream->getStatus() == Stream::Ok;
  }
  delete stream;
  return saved;
}

// Works on any profile, not just the active one, and only in memory. An index out of range is
// ignored.
void KalvoProfiles::ResetProfile(S32 index) {
  if (index >= 0 && index < S32(ProfileCount))
    mProfiles[index].Reset();
}

void KalvoProfiles::SetActiveProfile(S32 index) {
  // A bad index leaves the selection as it was. Loading and saving index FILENAMES with the
  // selection unchecked, so this test is what keeps them inside the array.
  if (index >= 0 && index < S32(ProfileCount))
    mActiveProfile = index;
}

// Changes the active profile in memory only; SaveActiveProfile has to follow for it to last. Task
// scores and ranks, volumes and the name are left alone.
void KalvoProfiles::UnlockAll() {
  SProfile& p = active();
  for (U32 city = 0; city < SProfile::CityCount; city++) {
    // Sets the flags directly instead of through SetTrophyUnlocked, so the cities' new-trophy
    // flags are not raised.
    for (U32 trophy = 0; trophy < SProfile::TrophyCount; trophy++)
      p.setFlag(SProfile::TrophyUnlocked, true, city, trophy);
    for (U32 order = 0; order < SProfile::OrderCount; order++) {
      p.setFlag(SProfile::OrderUnlocked, true, city, order);
      p.setFlag(SProfile::OrderVisited, true, city, order);
      p.setByte(SProfile::OrderRank, kUnlockedRank, city, order);
    }
  }
  // Starts at group 0, which Reset leaves locked.
  for (U32 group = 0; group < SProfile::OddJobGroupCount; group++)
    for (U32 job = 0; job < SProfile::OddJobCount; job++) {
      p.setFlag(SProfile::OddJobUnlocked, true, group, job);
      // Earlier times are wiped, so each odd job has the top-level rank given here together with
      // the time of a new profile.
      p.setWord(SProfile::OddJobTime, 0, group, job);
      p.setByte(SProfile::OddJobRank, kUnlockedRank, group, job);
    }
}

// ---- The fields of the active profile -----------------------------------------------------------

void KalvoProfiles::GetPlayerName(char out[SProfile::NameSize]) const { active().getName(out); }
void KalvoProfiles::SetPlayerName(const char* name) { active().setName(name); }

// The volumes and the language are single bytes stored as given, with no upper limit applied here:
// a volume of 200 is kept and read back as 200.
U8 KalvoProfiles::GetMusicVolume() const { return active().getByte(SProfile::MusicVolume); }
void KalvoProfiles::SetMusicVolume(U8 v) { active().setByte(SProfile::MusicVolume, v); }
U8 KalvoProfiles::GetSoundVolume() const { return active().getByte(SProfile::SoundVolume); }
void KalvoProfiles::SetSoundVolume(U8 v) { active().setByte(SProfile::SoundVolume, v); }
U8 KalvoProfiles::GetVoiceVolume() const { return active().getByte(SProfile::VoiceVolume); }
void KalvoProfiles::SetVoiceVolume(U8 v) { active().setByte(SProfile::VoiceVolume, v); }
U8 KalvoProfiles::GetLanguage() const { return active().getByte(SProfile::Language); }
void KalvoProfiles::SetLanguage(U8 v) { active().setByte(SProfile::Language, v); }

bool KalvoProfiles::IsCityTutorialDisabled() const {
  return active().getFlag(SProfile::CityTutorialDisabled);
}
void KalvoProfiles::SetCityTutorialDisabled(bool v) {
  active().setFlag(SProfile::CityTutorialDisabled, v);
}
bool KalvoProfiles::IsOrderTutorialDisabled() const {
  return active().getFlag(SProfile::OrderTutorialDisabled);
}
void KalvoProfiles::SetOrderTutorialDisabled(bool v) {
  active().setFlag(SProfile::OrderTutorialDisabled, v);
}

// Indexed fields: out of range, a getter answers `none` and a setter does nothing.
#define KALVO_PROFILE_FLAG_1(getter, setter, field)                                       \
  bool KalvoProfiles::getter(U8 a) const {                                               \
    return SProfile::inRange(SProfile::field, a) && active().getFlag(SProfile::field, a); \
  }                                                                                       \
  void KalvoProfiles::setter(U8 a, bool v) {                                             \
    if (SProfile::inRange(SProfile::field, a))                                           \
      active().setFlag(SProfile::field, v, a);                                           \
  }
// The same pair for fields with two indices. The range test comes first and cuts off the read, so
// offsetOf never sees a bad index. The public setters take the value last, while the record's take
// it before the indices.
#define KALVO_PROFILE_FLAG_2(getter, setter, field)                                             \
  bool KalvoProfiles::getter(U8 a, U8 b) const {                                               \
    return SProfile::inRange(SProfile::field, a, b) && active().getFlag(SProfile::field, a, b); \
  }                                                                                             \
  void KalvoProfiles::setter(U8 a, U8 b, bool v) {                                             \
    if (SProfile::inRange(SProfile::field, a, b))                                              \
      active().setFlag(SProfile::field, v, a, b);                                              \
  }
// `access` is pasted onto get and set, so Byte gives getByte and setByte and Word gives getWord
// and setWord. It has to match the size of the field in the table, because nothing here compares
// the two.
#define KALVO_PROFILE_VALUE_2(type, none, access, getter, setter, field)                    \
  type KalvoProfiles::getter(U8 a, U8 b) const {                                           \
    return SProfile::inRange(SProfile::field, a, b) ? active().get##access(SProfile::field, a, b) \
                                                    : type(none);                          \
  }                                                                                         \
  void KalvoProfiles::setter(U8 a, U8 b, type v) {                                         \
    if (SProfile::inRange(SProfile::field, a, b))                                          \
      active().set##access(SProfile::field, v, a, b);                                      \
  }
// The same for three indices; one index out of range is enough to get `none`.
#define KALVO_PROFILE_VALUE_3(type, none, access, getter, setter, field)                         \
  type KalvoProfiles::getter(U8 a, U8 b, U8 c) const {                                          \
    return SProfile::inRange(SProfile::field, a, b, c)                                          \
               ? active().get##access(SProfile::field, a, b, c)                                 \
               : type(none);                                                                    \
  }                                                                                              \
  void KalvoProfiles::setter(U8 a, U8 b, U8 c, type v) {                                        \
    if (SProfile::inRange(SProfile::field, a, b, c))                                            \
      active().set##access(SProfile::field, v, a, b, c);                                        \
  }

// For times and scores the answer out of range is -1, which differs from the 0 of a new profile.
// For ranks it is 0, so a caller cannot tell a bad index from a rank of 0.
KALVO_PROFILE_FLAG_1(AreNewTrophiesAvailable, SetNewTrophiesAvailable, NewTrophiesAvailable)
KALVO_PROFILE_FLAG_1(IsIntroductionVideoDisabled, SetIntroductionVideoDisabled,
                     IntroductionVideoDisabled)
KALVO_PROFILE_FLAG_2(IsOrderUnlocked, SetOrderUnlocked, OrderUnlocked)
KALVO_PROFILE_FLAG_2(IsOrderVisited, SetOrderVisited, OrderVisited)
KALVO_PROFILE_FLAG_2(IsOpeningVideoDisabled, SetOpeningVideoDisabled, OpeningVideoDisabled)
KALVO_PROFILE_FLAG_2(IsEndingVideoDisabled, SetEndingVideoDisabled, EndingVideoDisabled)
KALVO_PROFILE_FLAG_2(IsOddJobUnlocked, SetOddJobUnlocked, OddJobUnlocked)
KALVO_PROFILE_VALUE_2(U8, 0, Byte, GetOrderRank, SetOrderRank, OrderRank)
KALVO_PROFILE_VALUE_2(S32, -1, Word, GetOddJobTime, SetOddJobtime, OddJobTime)
KALVO_PROFILE_VALUE_2(U8, 0, Byte, GetOddJobRank, SetOddJobRank, OddJobRank)
KALVO_PROFILE_VALUE_3(S32, -1, Word, GetTaskScore, SetTaskScore, TaskScore)
KALVO_PROFILE_VALUE_3(U8, 0, Byte, GetTaskRank, SetTaskRank, TaskRank)

#undef KALVO_PROFILE_FLAG_1
#undef KALVO_PROFILE_FLAG_2
#undef KALVO_PROFILE_VALUE_2
#undef KALVO_PROFILE_VALUE_3

bool KalvoProfiles::IsTrophyUnlocked(U8 city, U8 trophy) const {
  return SProfile::inRange(SProfile::TrophyUnlocked, city, trophy) &&
         active().getFlag(SProfile::TrophyUnlocked, city, trophy);
}

// Written out instead of made by the macro because unlocking a trophy also raises its city's
// new-trophy flag.
void KalvoProfiles::SetTrophyUnlocked(U8 city, U8 trophy, bool value) {
  if (!SProfile::inRange(SProfile::TrophyUnlocked, city, trophy))
    return;
  SProfile& p = active();
  // Has to be read before the next line overwrites it, or no trophy would ever count as new.
  const bool was = p.getFlag(SProfile::TrophyUnlocked, city, trophy);
  p.setFlag(SProfile::TrophyUnlocked, value, city, trophy);
  const bool fresh = !was && value;
  // The flag is only ever raised here. A first unlock sets it; unlocking the same trophy again or
  // locking it leaves it as it was, so a flag that scripts have lowered does not come back for an
  // old trophy.
  p.setFlag(SProfile::NewTrophiesAvailable,
            p.getFlag(SProfile::NewTrophiesAvailable, city) || fresh, city);
}

// ---- The save storage's access ------------------------------------------------------------------

void KalvoProfiles::installFlashHooks() {
  // Static, because the storage is given the table's address and the table must outlive this call.
  // The functions look up the instance when they are called, so the hooks may be installed before
  // a store exists and do nothing once it is gone.
  static const FlashProfileHooks hooks = {FILENAMES, ProfileCount, FileSize,
                                          [] {
                                            if (KalvoProfiles* store = Instance())
                                              store->SetCanSave(false);
                                          },
                                          [] {
                                            // Reloads every profile and selects profile 0, so
                                            // unsaved changes are replaced wherever a file loads.
                                            // While saving is off no file is read, but the
                                            // selection still moves to 0.
                                            if (KalvoProfiles* store = Instance())
                                              store->LoadProfiles();
                                          }};
  flashSetProfileHooks(&hooks);
}

// ---- Script methods -----------------------------------------------------------------------------
//
// Index arguments keep their low 8 bits before the range check (256 is 0, -1 is 255); 8-bit values
// likewise, unclamped. Booleans are dAtob ("true" in any case, or a non-zero number); the
// introduction-video flag is an integer, so "true" reads as 0 there.

namespace {

U8 arg8(const char* text) { return U8(dAtoi(text)); }

}  // namespace

// The index is passed on whole, unlike the other index arguments, so 256 and -1 are out of range
// and change nothing instead of turning into 0 and 255.
ConsoleMethod(KalvoProfiles, SetActiveProfile, void, 3, 3, "") {
  object->SetActiveProfile(dAtoi(argv[2]));
}
ConsoleMethod(KalvoProfiles, GetActiveProfile, S32, 2, 2, "") { return object->GetActiveProfile(); }
// False covers saving switched off, a file that does not open, another version and a short record
// alike.
ConsoleMethod(KalvoProfiles, LoadActiveProfile, bool, 2, 2, "") {
  return object->LoadActiveProfile();
}
ConsoleMethod(KalvoProfiles, SaveActiveProfile, bool, 2, 2, "") {
  return object->SaveActiveProfile();
}
// The profile's file keeps its old content until SaveActiveProfile is called.
ConsoleMethod(KalvoProfiles, ResetActiveProfile, void, 2, 2, "") {
  object->ResetProfile(object->GetActiveProfile());
}
ConsoleMethod(KalvoProfiles, SetCanSave, void, 3, 3, "") {
  // Read as a number, like the introduction-video flag: "1" allows saving, while "true" reads as 0
  // and switches it off.
  object->SetCanSave(dAtoi(argv[2]) != 0);
}
ConsoleMethod(KalvoProfiles, GetCanSave, bool, 2, 2, "") { return object->CanSave(); }
ConsoleMethod(KalvoProfiles, UnlockAll, void, 2, 2, "") { object->UnlockAll(); }

ConsoleMethod(KalvoProfiles, GetPlayerName, const char*, 2, 2, "") {
  // The buffer has the size that GetPlayerName fills, and the script gets a copy that later
  // changes to the profile do not reach.
  char* out = Con::getReturnBuffer(SProfile::NameSize);
  object->GetPlayerName(out);
  return out;
}
ConsoleMethod(KalvoProfiles, SetPlayerName, void, 3, 3, "") { object->SetPlayerName(argv[2]); }

ConsoleMethod(KalvoProfiles, GetMusicVolume, S32, 2, 2, "") { return object->GetMusicVolume(); }
// The byte is taken before it is stored, so "300" sets 44 and "-1" sets 255.
ConsoleMethod(KalvoProfiles, SetMusicVolume, void, 3, 3, "") {
  object->SetMusicVolume(arg8(argv[2]));
}
ConsoleMethod(KalvoProfiles, GetSoundVolume, S32, 2, 2, "") { return object->GetSoundVolume(); }
ConsoleMethod(KalvoProfiles, SetSoundVolume, void, 3, 3, "") {
  object->SetSoundVolume(arg8(argv[2]));
}
ConsoleMethod(KalvoProfiles, GetVoiceVolume, S32, 2, 2, "") { return object->GetVoiceVolume(); }
ConsoleMethod(KalvoProfiles, SetVoiceVolume, void, 3, 3, "") {
  object->SetVoiceVolume(arg8(argv[2]));
}
// The byte is widened without a sign, so a new profile's language reads as 255, not -1.
ConsoleMethod(KalvoProfiles, GetLanguage, S32, 2, 2, "") { return object->GetLanguage(); }
ConsoleMethod(KalvoProfiles, SetLanguage, void, 3, 3, "") { object->SetLanguage(arg8(argv[2])); }

ConsoleMethod(KalvoProfiles, IsCityTutorialDisabled, bool, 2, 2, "") {
  return object->IsCityTutorialDisabled();
}
ConsoleMethod(KalvoProfiles, SetCityTutorialDisabled, void, 3, 3, "") {
  object->SetCityTutorialDisabled(dAtob(argv[2]));
}
ConsoleMethod(KalvoProfiles, IsOrderTutorialDisabled, bool, 2, 2, "") {
  return object->IsOrderTutorialDisabled();
}
ConsoleMethod(KalvoProfiles, SetOrderTutorialDisabled, void, 3, 3, "") {
  object->SetOrderTutorialDisabled(dAtob(argv[2]));
}

// The argument counts include the method name and the object, so 4 means two arguments of its own,
// which start at argv[2].
ConsoleMethod(KalvoProfiles, IsTrophyUnlocked, bool, 4, 4, "") {
  return object->IsTrophyUnlocked(arg8(argv[2]), arg8(argv[3]));
}
ConsoleMethod(KalvoProfiles, SetTrophyUnlocked, void, 5, 5, "") {
  // Goes through the store's own setter, so a script that unlocks a trophy raises the city's
  // new-trophy flag as well.
  object->SetTrophyUnlocked(arg8(argv[2]), arg8(argv[3]), dAtob(argv[4]));
}
ConsoleMethod(KalvoProfiles, AreNewTrophiesAvailable, bool, 3, 3, "") {
  return object->AreNewTrophiesAvailable(arg8(argv[2]));
}
ConsoleMethod(KalvoProfiles, SetNewTrophiesAvailable, void, 4, 4, "") {
  // SetTrophyUnlocked does not lower this flag, so a script passes false here once the new
  // trophies have been shown.
  object->SetNewTrophiesAvailable(arg8(argv[2]), dAtob(argv[3]));
}
ConsoleMethod(KalvoProfiles, IsIntroductionVideoDisabled, bool, 3, 3, "") {
  return object->IsIntroductionVideoDisabled(arg8(argv[2]));
}
ConsoleMethod(KalvoProfiles, SetIntroductionVideoDisabled, void, 4, 4, "") {
  object->SetIntroductionVideoDisabled(arg8(argv[2]), dAtoi(argv[3]) != 0);
}

ConsoleMethod(KalvoProfiles, IsOrderUnlocked, bool, 4, 4, "") {
  return object->IsOrderUnlocked(arg8(argv[2]), arg8(argv[3]));
}
// Sets this one flag; whether the order was visited and its rank stay as they are.
ConsoleMethod(KalvoProfiles, SetOrderUnlocked, void, 5, 5, "") {
  object->SetOrderUnlocked(arg8(argv[2]), arg8(argv[3]), dAtob(argv[4]));
}
ConsoleMethod(KalvoProfiles, IsOrderVisited, bool, 4, 4, "") {
  return object->IsOrderVisited(arg8(argv[2]), arg8(argv[3]));
}
ConsoleMethod(KalvoProfiles, SetOrderVisited, void, 5, 5, "") {
  object->SetOrderVisited(arg8(argv[2]), arg8(argv[3]), dAtob(argv[4]));
}
ConsoleMethod(KalvoProfiles, IsOpeningVideoDisabled, bool, 4, 4, "") {
  return object->IsOpeningVideoDisabled(arg8(argv[2]), arg8(argv[3]));
}
ConsoleMethod(KalvoProfiles, SetOpeningVideoDisabled, void, 5, 5, "") {
  object->SetOpeningVideoDisabled(arg8(argv[2]), arg8(argv[3]), dAtob(argv[4]));
}
ConsoleMethod(KalvoProfiles, IsEndingVideoDisabled, bool, 4, 4, "") {
  return object->IsEndingVideoDisabled(arg8(argv[2]), arg8(argv[3]));
}
ConsoleMethod(KalvoProfiles, SetEndingVideoDisabled, void, 5, 5, "") {
  object->SetEndingVideoDisabled(arg8(argv[2]), arg8(argv[3]), dAtob(argv[4]));
}
ConsoleMethod(KalvoProfiles, GetOrderRank, S32, 4, 4, "") {
  return object->GetOrderRank(arg8(argv[2]), arg8(argv[3]));
}
// Replaces the stored rank even when the new one is lower, so keeping the best result is up to the
// script.
ConsoleMethod(KalvoProfiles, SetOrderRank, void, 5, 5, "") {
  object->SetOrderRank(arg8(argv[2]), arg8(argv[3]), arg8(argv[4]));
}

ConsoleMethod(KalvoProfiles, GetTaskScore, S32, 5, 5, "") {
  return object->GetTaskScore(arg8(argv[2]), arg8(argv[3]), arg8(argv[4]));
}
ConsoleMethod(KalvoProfiles, SetTaskScore, void, 6, 6, "") {
  // Only the three indices are cut to 8 bits; the score keeps all 32, negative values included. A
  // score of -1 would read back just like an index out of range.
  object->SetTaskScore(arg8(argv[2]), arg8(argv[3]), arg8(argv[4]), dAtoi(argv[5]));
}
ConsoleMethod(KalvoProfiles, GetTaskRank, S32, 5, 5, "") {
  return object->GetTaskRank(arg8(argv[2]), arg8(argv[3]), arg8(argv[4]));
}
ConsoleMethod(KalvoProfiles, SetTaskRank, void, 6, 6, "") {
  object->SetTaskRank(arg8(argv[2]), arg8(argv[3]), arg8(argv[4]), arg8(argv[5]));
}

ConsoleMethod(KalvoProfiles, IsOddJobUnlocked, bool, 4, 4, "") {
  return object->IsOddJobUnlocked(arg8(argv[2]), arg8(argv[3]));
}
ConsoleMethod(KalvoProfiles, SetOddJobUnlocked, void, 5, 5, "") {
  object->SetOddJobUnlocked(arg8(argv[2]), arg8(argv[3]), dAtob(argv[4]));
}
ConsoleMethod(KalvoProfiles, GetOddJobTime, S32, 4, 4, "") {
  // Gives -1 for a group or job out of range and 0 for a job whose time was never set.
  return object->GetOddJobTime(arg8(argv[2]), arg8(argv[3]));
}
// Spelled with a lower-case t (the scripts call it so).
ConsoleMethod(KalvoProfiles, SetOddJobtime, void, 5, 5, "") {
  // The time is stored without being compared with the old one, and the job's rank is not worked
  // out from it; SetOddJobRank sets that separately.
  object->SetOddJobtime(arg8(argv[2]), arg8(argv[3]), dAtoi(argv[4]));
}
ConsoleMethod(KalvoProfiles, GetOddJobRank, S32, 4, 4, "") {
  return object->GetOddJobRank(arg8(argv[2]), arg8(argv[3]));
}
ConsoleMethod(KalvoProfiles, SetOddJobRank, void, 5, 5, "") {
  object->SetOddJobRank(arg8(argv[2]), arg8(argv[3]), arg8(argv[4]));
}

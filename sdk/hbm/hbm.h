// HBM: the console's home-button menu, as a small menu of this stand-in's own: two buttons over
// whatever the caller drew, "Menu" (selection 1) and "Reset" (selection 2) by default, chosen
// with a remote's pointer and A; HOME or B closes the menu (selection 0); a black-out fades the
// menu to black over 15 frames and finishes with selection 2. The menu plays no sounds: its sound
// archives are checked and kept, nothing is mixed.
//
// Its data are the files of the disc folder "HomeButton2", in formats of its own (all integers
// little-endian; every file starts with a magic word and a version, and every count, offset and
// size is checked against the buffer's real length, which the caller passes):
//
//   layout archive "homeBtn*.arc":
//     0x00 "KHBL", u16 version 1, u16 button count (1-4), u32 file size (<= the buffer)
//     0x0C u8[4] button colour, u8[4] pointed-button colour, u8[4] label colour (R, G, B, A)
//     0x18 per button 12 bytes: s16 left, top, right, bottom (inside 640 x 480, left < right,
//          top < bottom), u16 selection (1-99), u16 message row (of the message table)
//   sound archive ("SpeakerSe.arc", "HomeButtonSe.arc"):
//     0x00 "KHBS", u16 version 1, u16 sound count (0-64), u32 file size (<= the buffer)
//     0x0C per sound 8 bytes: u32 offset, u32 byte length (16-bit mono samples, even, inside
//          the file size)
//   message table "home.csv": text, lines ended by LF (a CR before it ignored); the first line
//     "#KHBM messages 1", then one row per message: 8 comma-separated fields, the key and the
//     texts in languages 0-6 (0: the menu's default, English), each 1-31 bytes without control
//     bytes (below 0x20) or quotes;
//     at most 16 rows.
//   configuration "config.txt": text, first line "#KHBM config 1", then "key=value" lines; the
//     one key is "cursor" (the pointer's square side in pixels, 4-64); blank lines skipped.
//
// A refused file leaves the menu uncreated (HBMCreate returns FALSE, HBMGetLastError says why);
// the other calls then do nothing and HBMCalc reports selection 0 at once.
//
// Coordinates: the menu's layout addresses a 640 x 480 frame, y down; a remote's pointer
// (-1..1 each way, y down) maps onto it. Threads: main thread only. HBMDraw sends GX commands
// with its own vertex format (GX_VTXFMT1), projection, channel and TEV set-up and leaves them set.
#ifndef SDK_HBM_HBM_H
#define SDK_HBM_HBM_H

#include "sdk/kpad/kpad.h"
#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { HBM_BLACKOUT_FRAMES = 15, HBM_MAX_BUTTONS = 4, HBM_LANGUAGES = 7 };

// Called for the menu's sound events (unused: the menu plays none). Returns 0.
typedef s32 (*HBMSoundCallback)(s32 event, s32 id);

typedef struct HBMDataInfo {
  const void* layoutBuf;  // layout archive
  u32 layoutSize;
  const void* spkSeBuf;   // the remotes' speaker sounds
  u32 spkSeSize;
  const void* msgBuf;     // message table
  u32 msgSize;
  const void* configBuf;  // configuration
  u32 configBufSize;
  void* mem;              // work memory, at least 64 KiB, the caller's until HBMDelete
  u32 memSize;
  HBMSoundCallback sound_callback;
  s32 backFlag;
  s32 region;             // language 0-6 of the labels (others: 0)
  s32 cursor;
  s32 messageFlag;
  f32 frameDelta;
  f32 adjust_x, adjust_y;
  void* pAllocator;       // unused (null)
} HBMDataInfo;

// One remote's feed for a frame: its newest sample (null: absent), pointer position, device type.
typedef struct HBMKPadData {
  const KPADStatus* kpad;
  f32 pos_x, pos_y;
  u32 use_devtype;
} HBMKPadData;

typedef struct HBMControllerData {
  HBMKPadData wiiCon[4];
} HBMControllerData;

// Checks the data and creates the menu (a menu created before is replaced). FALSE when a file
// is refused, with the reason in HBMGetLastError; the menu then stays uncreated.
BOOL HBMCreate(const HBMDataInfo* info);
// Starts a fresh opening: nothing pointed, no selection, no black-out.
void HBMInit(void);
// One frame: reads the feed and returns the selection once the menu has finished (0 or more),
// -1 while it runs. Without a created menu: 0.
s32 HBMCalc(const HBMControllerData* data);
// Draws the buttons, their labels, a cursor per fed pointer and the black-out over the frame.
void HBMDraw(void);
// Starts the black-out; HBMCalc returns 2 once its 15 frames have passed.
void HBMStartBlackOut(void);
// The selection of the last finished opening, -1 while running or before any.
s32 HBMGetSelectBtnNum(void);
// Checks a sound archive of `size` bytes and takes the sound work memory (at least 64 KiB). FALSE
// when refused (HBMGetLastError).
BOOL HBMCreateSound(const void* soundData, u32 size, void* memBuf, u32 memSize);
// One frame of the menu's sound (nothing to mix).
void HBMUpdateSound(void);
void HBMDeleteSound(void);
void HBMDelete(void);
// The label of button `i` (0-based, in layout order) in the menu's language; null when no menu
// or no such button. The selection the button gives: HBMGetButtonSelection (-1 when none).
const char* HBMGetButtonLabel(u32 i);
s32 HBMGetButtonSelection(u32 i);
// The reason of the last refusal ("" when none).
const char* HBMGetLastError(void);

#ifdef __cplusplus
}
#endif

#endif

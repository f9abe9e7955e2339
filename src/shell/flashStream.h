// FlashStream: the stream over one save file in the title's home directory of internal flash
// (sdk/nand), the static list of declared save files with the checks that run once before any of
// them is touched, the console's standard dialogs for a full or corrupted flash, and the save
// banner ("banner.bin") that the data management screen shows.
//
// Declared files have a fixed size; names are compared without regard to case. `smSizeCheckState`
// is 0 until `init` has run, then 1 (flash usable) or 2 (not used for this run: the player chose
// to continue without saving, or the checks failed); only 1 lets `open` proceed, and once 2 it
// stays 2. The dialogs are the platform message boxes; a box that cannot be shown (no dialog
// defined) counts as the choice to continue without saving, so no question is asked forever.
//
// Every NAND transfer goes through a 32-byte aligned temporary buffer taken from the top of the
// heap and released right after it; reads ask for whole multiples of 32 bytes. Main thread only.
#ifndef KALVO_SHELL_FLASHSTREAM_H
#define KALVO_SHELL_FLASHSTREAM_H

#include "core/stream.h"
#include "core/tVector.h"
#include "platform/types.h"
#include "sdk/nand/nand.h"

// One declared save file: its name (a constant string) and the exact length it must have.
struct FlashStreamEntry {
  const char* name;
  U32 size;
};

// A picture for the banner as the graphics layer hands it over: its size, its console texture
// format (5 = RGB5A3) and its texel bytes in the console's tile layout. All zero: no picture (a
// picture that exists without texels is refused). `owner` is the picture source's own record of
// what keeps the texels alive, handed back to its `release`.
struct FlashPicture {
  U32 width;
  U32 height;
  U32 format;
  const U8* texels;
  U32 texelBytes;
  void* owner;
};

class FlashStream : public Stream {
public:
  // Icon animation speed, one per icon: stored as the console's 2-bit codes 3, 2, 1 (any other
  // value: 2).
  enum AnimationSpeed : S32 { AnimSlow = 0, AnimNormal = 1, AnimFast = 2 };
  // Icon animation: 0 runs the icons back and forth (banner flag 0x10), any other value in a loop.
  enum AnimationMode : S32 { AnimBounce = 0, AnimLoop = 1 };

  static Vector<FlashStreamEntry> smEntryList;
  static S32 smSizeCheckState;

  FlashStream();
  ~FlashStream() override;

  // Declares `entries` and "banner.bin" (61,600 bytes) and runs the free-space, existence and
  // size checks with their dialogs. True when flash is usable.
  static bool init(Vector<FlashStreamEntry>& entries);
  // Creates every declared file zero-filled to its size; false at the first failure.
  static bool createInitial();
  // Deletes every entry of the title's home directory (and nothing outside it).
  static void deleteAll();
  // The corruption dialog: true when the save files were deleted and created anew.
  static bool handleCorrupt();
  // Builds "banner.bin" from the title and comment (ISO 8859-1, at most 31 characters each), the
  // 192 x 64 banner picture and up to eight 48 x 48 icons (the sequence ends at the first icon
  // that is no picture), all RGB5A3; `icons` and `speeds` have eight entries. False, with nothing
  // written, when a picture is wrong or the file cannot be opened; false when the write fails.
  static bool writeBanner(const char* title, const char* comment, const FlashPicture& banner,
                          const FlashPicture* icons, const AnimationSpeed* speeds,
                          AnimationMode mode);

  // Mode Read: read and position; Write: write and position; any other: all three. A declared
  // name is found without regard to case; an undeclared one opens without size checks.
  bool open(const char* name, AccessMode mode) override;
  void close() override;
  // A read cut short by the end of the file delivers what the file holds, zero-fills the rest
  // of `dest`, sets EOS and returns false.
  bool _read(U32 size, void* dest) override;
  // False unless every byte was written.
  bool _write(U32 size, const void* src) override;
  bool hasCapability(Capability capability) const override { return (mCaps & capability) != 0; }
  U32 getPosition() const override { return mPosition; }
  // Only positions inside the file (below its length).
  bool setPosition(U32 position) override;
  U32 getStreamSize() override;
  // Reacts to a failed NAND result: -5, -15: the corrupted-file box, then the console's menu;
  // -4, -9, -11: the buttons disabled and the damaged-memory popup, then the menu; other results
  // no dialog. The status becomes UnknownError in every case.
  void showError(S32 nandResult);

private:
  U32 mCaps;
  NANDFileInfo mFile;
  U32 mPosition;
  const FlashStreamEntry* mEntry;

  void checkDeclaredSize();
  // The common start of _read and _write: the capability (else IllegalCall), nothing to do for
  // size 0, the seek to the position (else UnknownError). True when the transfer may go on.
  bool startTransfer(Capability capability, U32 size);
};

// The texture manager's side of the banner's pictures: `load` fills a picture of a texture name
// requested in RGB5A3 (false, picture left empty, when there is none); `release` ends its use.
struct FlashPictureSource {
  bool (*load)(const char* name, FlashPicture* out);
  void (*release)(FlashPicture* picture);
};
// Installs the picture source (copied; null: no pictures, the banner is not written).
void flashSetPictureSource(const FlashPictureSource* source);
// The shipped source: the texture manager's textures, read back from the graphics device
// (flashPictures.cpp). Installed at start-up by shellInstallServices.
const FlashPictureSource& flashTexturePictures();

// The game's save profiles as the deferred set-up needs them: the profile file names (each
// 32,768 bytes), clearing the can-save flag (whenever flash is given up for the run: the player
// chose to continue without saving after the no-space or the damaged-data dialog), and loading
// the profiles from flash.
struct FlashProfileHooks {
  const char* const* fileNames;
  U32 fileCount;
  U32 fileSize;
  void (*clearCanSave)();
  void (*loadProfiles)();
};
// Installs the profiles' hooks (copied; null: no profile files are declared).
void flashSetProfileHooks(const FlashProfileHooks* hooks);

// The deferred set-up a script requests with FlashStreamInit (g_needFlashInit), run by the
// platform step: pictures loaded, request cleared, files declared and checked, the banner
// written when flash is usable, the profiles loaded in every case, pictures released.
void flashStreamDeferredInit();

#endif

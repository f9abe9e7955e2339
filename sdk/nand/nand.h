// NAND: the console's internal flash memory, as the engine calls it.
//
// The flash is a host folder (hostSettings()->nand) that nothing else uses; every NAND path is
// resolved inside it. Paths: "/" separates components; a path that starts with "/" is absolute
// from the flash root, any other is relative to the current directory (NANDChangeDir; the title's
// home directory at start). A path is at most NAND_MAX_PATH - 1 bytes (before and after it is made
// absolute), each name at most NAND_MAX_NAME bytes; empty, "." and ".." components are refused
// with NAND_RESULT_INVALID, and so is a host symbolic link anywhere on the path, so no path leaves
// the folder. Names are compared with their bytes, as the console's file system does.
//
// The title's home directory is NAND_HOME_DIR; NANDInit (and every call, on first use) creates
// the folder and the home directory when missing.
//
// Atomic replace: a file opened for writing (NAND_ACCESS_WRITE, NAND_ACCESS_RW) is changed through
// a private copy (a hidden temporary file beside it, made at the first write); NANDClose commits
// it: the data is flushed (fsync), renamed over the file, and the directory is flushed. A process
// killed at any moment therefore leaves the old or the new file, never a torn one. Closing a file
// that was never written changes nothing. A new file is made the same way: NANDCreate makes only
// a private copy, which this process sees as the (empty) file, listed, typed, opened and deleted
// like any other; the first NANDClose of it commits it, written or empty. A process killed before
// that leaves no file, so a file made and filled by one open is never found empty or cut short.
// (A created file that is never opened is therefore gone when the process ends.) Temporary files
// left by a killed process carry a name no NAND name can have (longer than NAND_MAX_NAME) and are
// never listed; NANDInit removes those of the home directory.
//
// Space: the flash has NAND_BLOCK_SIZE-byte blocks. NANDCheck compares a request with two figures:
// the title's share, free blocks and file entries that a test sets (hostNandSetFreeSpace; the
// stand-in does not count what its files use), answered with the NAND_CHECK_HOME_* bits; and the
// whole flash, what the host folder's file system has free for this user (statvfs: free bytes in
// whole blocks, free file entries), answered with the NAND_CHECK_SYS_* bits. Writes are refused
// only by injected results or by the host.
//
// Results: NAND_RESULT_OK (0) or a byte count, or a negative NAND_RESULT_*; the text of the last
// failure is kept (NANDHostGetLastError). Calls are main-thread calls, as the engine makes them,
// but are safe from any thread (one lock). Records live on the host heap, never in the arenas.
#ifndef SDK_NAND_H
#define SDK_NAND_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NAND_RESULT_OK 0
#define NAND_RESULT_ACCESS (-1)          // the access mode does not allow the call
#define NAND_RESULT_ALLOC_FAILED (-2)
#define NAND_RESULT_BUSY (-3)
#define NAND_RESULT_CORRUPT (-4)         // the flash memory itself is damaged
#define NAND_RESULT_ECC_CRIT (-5)        // the file's data is corrupted
#define NAND_RESULT_EXISTS (-6)
#define NAND_RESULT_INVALID (-8)         // a bad argument: path, name, access mode, null record
#define NAND_RESULT_MAXBLOCKS (-9)       // no free blocks
#define NAND_RESULT_MAXFD (-10)          // too many open files
#define NAND_RESULT_MAXFILES (-11)       // no free file entries
#define NAND_RESULT_NOEXISTS (-12)
#define NAND_RESULT_NOTEMPTY (-13)
#define NAND_RESULT_OPENFD (-14)
#define NAND_RESULT_AUTHENTICATION (-15) // the file fails its check
#define NAND_RESULT_UNKNOWN (-64)        // the host refused (see NANDHostGetLastError)

#define NAND_ACCESS_READ 1
#define NAND_ACCESS_WRITE 2
#define NAND_ACCESS_RW 3

#define NAND_SEEK_SET 0
#define NAND_SEEK_CUR 1
#define NAND_SEEK_END 2

#define NAND_TYPE_FILE 1
#define NAND_TYPE_DIR 2

// Answer bits of NANDCheck.
#define NAND_CHECK_HOME_NO_SPACE 0x1   // not enough free blocks for the title
#define NAND_CHECK_HOME_NO_INODES 0x2  // not enough free file entries for the title
#define NAND_CHECK_SYS_NO_SPACE 0x4    // not enough free blocks in the whole flash
#define NAND_CHECK_SYS_NO_INODES 0x8   // not enough free file entries in the whole flash

#define NAND_MAX_PATH 64
#define NAND_MAX_NAME 12
#define NAND_BLOCK_SIZE 16384
#define NAND_HOME_DIR "/title/00010000/4b414c56/data"

// Permissions of NANDCreate and NANDCreateDir (recorded, not enforced).
#define NAND_PERM_OWNER_READ 0x10
#define NAND_PERM_OWNER_WRITE 0x20

// An open file. Filled by NANDOpen; the caller owns the memory until NANDClose.
typedef struct NANDFileInfo {
  s32 handle;  // private: the stand-in's record, 0 when closed
  u8 accType;  // NAND_ACCESS_*
  char path[NAND_MAX_PATH];  // absolute
} NANDFileInfo;

// The save banner record (61,600 bytes), as the console's data management screen reads it from
// "banner.bin". Every multi-byte field is big-endian bytes (the console's order), so the record
// is bytes only and is never read by copying a host struct over it.
#define NAND_BANNER_SIGNATURE 0x4B424E52u  // "KBNR"
#define NAND_BANNER_FLAG_NOCOPY 0x01
#define NAND_BANNER_FLAG_ANIM_BOUNCE 0x10
#define NAND_BANNER_TITLE_MAX 32           // UTF-16 code units, with the terminating 0
#define NAND_BANNER_TEXTURE_SIZE (192 * 64 * 2)
#define NAND_BANNER_ICON_SIZE (48 * 48 * 2)
#define NAND_BANNER_ICON_MAX 8
typedef struct NANDBanner {
  u8 signature[4];                       // NAND_BANNER_SIGNATURE
  u8 flag[4];
  u8 iconSpeed[2];                       // 2 bits per icon, icon 0 in the lowest bits
  u8 reserved[22];
  u8 comment[2][NAND_BANNER_TITLE_MAX * 2];  // title, then comment: UTF-16 code units
  u8 bannerTexture[NAND_BANNER_TEXTURE_SIZE];  // 192 x 64 RGB5A3 tiles
  u8 iconTexture[NAND_BANNER_ICON_MAX][NAND_BANNER_ICON_SIZE];  // 48 x 48 RGB5A3 tiles each
} NANDBanner;
#define NAND_BANNER_SIZE 61600

// ---- Calls --------------------------------------------------------------------------------------

// Creates the folder and the home directory when missing, removes temporary files of killed
// processes, and makes the home directory current. Any other call does this on first use.
s32 NANDInit(void);
// A new empty file (NAND_RESULT_EXISTS when the name exists), committed by its first close (see
// above). The parent directory must exist.
s32 NANDCreate(const char* path, u8 permission, u8 attribute);
// A new empty directory (NAND_RESULT_EXISTS when the name exists).
s32 NANDCreateDir(const char* path, u8 permission, u8 attribute);
// Opens a file (not a directory) with NAND_ACCESS_READ, _WRITE or _RW, at position 0.
s32 NANDOpen(const char* path, NANDFileInfo* info, u8 accType);
// Closes the file; commits a written file atomically (see above). The record is closed afterwards
// whatever the result; a failed commit leaves the old file.
s32 NANDClose(NANDFileInfo* info);
// The file's current length (of the private copy once written).
s32 NANDGetLength(NANDFileInfo* info, u32* length);
// Moves the position (whence NAND_SEEK_*); a position beyond the end or before the start is
// NAND_RESULT_INVALID. Returns the new position.
s32 NANDSeek(NANDFileInfo* info, s32 offset, s32 whence);
// Reads up to `length` bytes at the position: the bytes read (fewer at the end of the file).
s32 NANDRead(NANDFileInfo* info, void* buffer, u32 length);
// Writes `length` bytes at the position (the file grows): the bytes written. Needs write access.
s32 NANDWrite(NANDFileInfo* info, const void* buffer, u32 length);
// Deletes a file, or a directory with everything in it.
s32 NANDDelete(const char* path);
// *type = NAND_TYPE_FILE or NAND_TYPE_DIR; NAND_RESULT_NOEXISTS when nothing has that name.
s32 NANDGetType(const char* path, u8* type);
// Copies NAND_HOME_DIR into path (NAND_MAX_PATH bytes).
s32 NANDGetHomeDir(char* path);
// Makes a directory current.
s32 NANDChangeDir(const char* path);
// Copies the current directory into path (NAND_MAX_PATH bytes).
s32 NANDGetCurrentDir(char* path);
// Lists a directory: with nameList null, *num = the number of entries; otherwise at most *num
// names are stored as consecutive zero-terminated strings (at most NAND_MAX_NAME + 1 bytes each)
// and *num becomes the number stored. Entries come in byte order of their names.
s32 NANDReadDir(const char* path, char* nameList, u32* num);
// Would `fsBlocks` blocks and `inodes` file entries fit? *answer = 0, or NAND_CHECK_* bits.
s32 NANDCheck(u32 fsBlocks, u32 inodes, u32* answer);
// Clears the banner record and writes the signature, the flags and the title and comment
// (UTF-16 code units in host order, each cut to NAND_BANNER_TITLE_MAX - 1 units and terminated).
void NANDInitBanner(NANDBanner* banner, u32 flag, const u16* title, const u16* comment);

// The text of the last failure ("" when none yet).
const char* NANDHostGetLastError(void);

// ---- Host controls for tests --------------------------------------------------------------------

// The operations that a test can make fail.
typedef enum NANDHostOp {
  NAND_HOST_OP_CREATE, NAND_HOST_OP_CREATE_DIR, NAND_HOST_OP_OPEN, NAND_HOST_OP_CLOSE,
  NAND_HOST_OP_GET_LENGTH, NAND_HOST_OP_SEEK, NAND_HOST_OP_READ, NAND_HOST_OP_WRITE,
  NAND_HOST_OP_DELETE, NAND_HOST_OP_GET_TYPE, NAND_HOST_OP_CHANGE_DIR, NAND_HOST_OP_READ_DIR,
  NAND_HOST_OP_CHECK, NAND_HOST_OP_COUNT
} NANDHostOp;

// The steps of committing a written file in NANDClose, for a crash test.
typedef enum NANDHostCommitStep {
  NAND_HOST_STEP_NONE = 0,
  NAND_HOST_STEP_COPY_WRITTEN,  // after the private copy holds the new data, before its flush
  NAND_HOST_STEP_COPY_FLUSHED,  // after the flush, before the rename
  NAND_HOST_STEP_RENAMED,       // after the rename, before the directory's flush
  NAND_HOST_STEP_DIR_FLUSHED,   // after the directory's flush: committed
  NAND_HOST_STEP_COUNT
} NANDHostCommitStep;

// Clears every control below, closes nothing, drops the files created and not committed (as the
// end of a process would), and makes the home directory current again.
void hostNandReset(void);
// The next call of `op` on a path whose last name equals `name` (any path when null or "")
// returns `result` and does nothing else. Up to 32 pending results, each used once, the first
// matching one first. For calls on an open file the name is that of the file.
void hostNandFailNext(NANDHostOp op, const char* name, s32 result);
// The next commit ends the process (_exit(status)) at `step`; NAND_HOST_STEP_NONE disarms.
void hostNandCrashAtCommitStep(NANDHostCommitStep step, int status);
// The free blocks and file entries of the title's share that NANDCheck sees (default 65,536
// blocks and 4,096 entries).
void hostNandSetFreeSpace(u32 blocks, u32 inodes);
// The host folder's free bytes and file entries NANDCheck sees instead of statvfs's figures (a
// negative `files`: no limit on entries); a negative `bytes` goes back to statvfs (the default).
void hostNandSetFolderFreeSpace(s64 bytes, s64 files);
// The host path of the flash root (the folder, made absolute), for tests.
const char* hostNandRoot(void);

#ifdef __cplusplus
}
#endif

#endif

// DVD: the console's disc drive, as the engine calls it.
//
// The disc is a host folder (hostSettings()->disc), read-only. On first use the stand-in walks the
// folder once into a file table, as the console's disc carries one: entry 0 is the root, every
// directory's entries follow in a stable order (sorted by name, letters compared without case,
// ties by bytes), and each entry has a number (its "entrynum"). Only what lies inside the folder
// enters the table: a symbolic link is followed when its target resolves inside the folder and
// left out otherwise; directories reached twice, files of 4 GiB or more and anything that is not a
// regular file or directory are left out too. hostDvdRescan rebuilds the table.
//
// Paths: "/" separates components; a leading "/" names the root; empty and "." components are
// skipped; a ".." component is refused (the lookup fails), so no path can leave the disc. Names are
// looked up without regard to letter case, as the console's file table is; the first entry in the
// table's order wins when two names differ only in case.
//
// Reads: DVDReadAsyncPrio queues a command block; one sdk thread (the drive) serves the queue,
// highest priority first (0 highest, 3 lowest) and in request order within a priority, in chunks,
// so a transfer's progress (DVDGetTransferredSize) grows while it runs. As on the console the
// length must be a multiple of 32 and the offset a multiple of 4, and the range must lie inside the
// file rounded up to 32 bytes. The console also wants a 32-byte aligned buffer; the host copy has
// no such need and the host-heap build's allocator gives only 16, so the address is not checked.
// The bytes past the file's end in its last block read as 0. A completion callback runs on the
// drive thread while holding the interrupt lock (OSDisableInterrupts). Nothing is ever written to
// the host folder. The file table and the drive's queues live on the host heap, never in the
// console's arenas.
//
// Drive status (DVDGetDriveStatus) uses the console's state codes below: -1 after a fatal
// transfer error (it stays until hostDvdReset), 1 while a command is queued or running, 0 when
// idle; a test can script other states (hostDvdScriptDriveStatus).
//
// Failures return a result (FALSE, -1, a negative result code) and leave a readable text in
// DVDHostGetLastError. Every call may be made from any thread unless it says otherwise.
#ifndef SDK_DVD_H
#define SDK_DVD_H

#include "sdk/os/os.h"

#ifdef __cplusplus
extern "C" {
#endif

// States of a command block and of the drive.
#define DVD_STATE_FATAL_ERROR (-1)
#define DVD_STATE_END 0
#define DVD_STATE_BUSY 1
#define DVD_STATE_WAITING 2
#define DVD_STATE_COVER_CLOSED 3
#define DVD_STATE_NO_DISK 4
#define DVD_STATE_COVER_OPEN 5
#define DVD_STATE_WRONG_DISK 6
#define DVD_STATE_MOTOR_STOPPED 7
#define DVD_STATE_PAUSING 8
#define DVD_STATE_IGNORED 9
#define DVD_STATE_CANCELED 10
#define DVD_STATE_RETRY 11

// Results handed to callbacks and returned by DVDReadPrio (a non-negative result is a byte count).
#define DVD_RESULT_GOOD 0
#define DVD_RESULT_FATAL_ERROR (-1)
#define DVD_RESULT_IGNORED (-2)
#define DVD_RESULT_CANCELED (-3)

// Priorities of DVDReadAsyncPrio and DVDReadPrio.
#define DVD_PRIO_HIGH 0
#define DVD_PRIO_MEDIUM 1
#define DVD_PRIO_NORMAL 2
#define DVD_PRIO_LOW 3

typedef struct DVDCommandBlock DVDCommandBlock;
typedef struct DVDFileInfo DVDFileInfo;

typedef void (*DVDCBCallback)(s32 result, DVDCommandBlock* block);
typedef void (*DVDCallback)(s32 result, DVDFileInfo* fileInfo);

// One request to the drive. The caller owns the memory and keeps it alive until the command has
// ended (or DVDClose has returned). `userData` is the caller's word and is never touched.
struct DVDCommandBlock {
  DVDCommandBlock* next;  // the drive's queue links (private)
  DVDCommandBlock* prev;
  u32 command;
  volatile s32 state;             // DVD_STATE_*
  u32 offset;                     // byte offset in the file of the current request
  u32 length;                     // bytes requested
  void* addr;                     // destination
  u32 currTransferSize;           // size of the chunk being moved
  volatile u32 transferredSize;   // bytes delivered so far
  void* id;                       // private
  DVDCBCallback callback;         // private: calls the file's callback
  void* userData;                 // the caller's word
};

// An open disc file. Open with DVDOpen or DVDFastOpen; `length` is the file's size in bytes.
struct DVDFileInfo {
  DVDCommandBlock cb;
  u32 startAddr;  // the file's entry number (the console keeps its disc address here)
  u32 length;
  DVDCallback callback;
};

// An open directory and one of its entries.
typedef struct DVDDir {
  u32 entryNum;  // the directory's entry number
  u32 location;  // the index of the next child to return
  u32 next;      // the number of children
} DVDDir;

typedef struct DVDDirEntry {
  u32 entryNum;
  BOOL isDir;
  char* name;  // points into the file table; valid until hostDvdRescan
} DVDDirEntry;

// Builds the file table when it does not exist yet. Every other call does this itself.
void DVDInit(void);

// ---- Paths and files ---------------------------------------------------------------------------

// The entry number of `path`, or -1 when no entry has that path (also for null, for a ".."
// component, and for a path that runs through a file).
s32 DVDConvertPathToEntrynum(const char* path);
// TRUE when `entrynum` is a directory; FALSE for files and numbers outside the table.
BOOL DVDEntrynumIsDir(s32 entrynum);
// Opens the file `path` into *fileInfo (cleared first). FALSE for a missing entry or a directory.
BOOL DVDOpen(const char* path, DVDFileInfo* fileInfo);
// Opens the file with that entry number. FALSE for a number outside the table or a directory.
BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo);
// Closes a file. A command of this file still queued is dropped and one still running is stopped
// before DVDClose returns (state DVD_STATE_CANCELED, no callback), so the drive never writes into
// a buffer that the caller frees after closing. Returns TRUE (FALSE for null).
BOOL DVDClose(DVDFileInfo* fileInfo);
// Copies into `path` (at most maxlen bytes with the terminator) the path of entrynum: "/" for
// the root, otherwise "/dir/name" with the table's letter case. FALSE for a bad number.
BOOL DVDConvertEntrynumToPath(s32 entrynum, char* path, u32 maxlen);

// ---- Directories --------------------------------------------------------------------------------

// Opens the directory `path` ("/" or "" is the root). FALSE when it is not a directory.
BOOL DVDOpenDir(const char* path, DVDDir* dir);
BOOL DVDFastOpenDir(s32 entrynum, DVDDir* dir);
// The next entry of the directory in the table's order; FALSE after the last one.
BOOL DVDReadDir(DVDDir* dir, DVDDirEntry* entry);
BOOL DVDCloseDir(DVDDir* dir);
// Starts the directory over from its first entry.
void DVDRewindDir(DVDDir* dir);

// ---- Reads --------------------------------------------------------------------------------------

// Queues a read of `length` bytes at `offset` of the file into `addr` and returns TRUE at once;
// `callback` (may be null) runs on the drive thread, holding the interrupt lock, when the command
// ends, with the bytes read or a negative result. FALSE (nothing queued, callback never called)
// when the request breaks the rules above, the file is not open, or the drive refuses it
// (hostDvdRefuseRequests). While a command of the block is queued or running a new one is refused.
BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset,
                      DVDCallback callback, s32 prio);
// The same, waiting for the end: the bytes read, or a negative result (-1 when refused, when the
// transfer failed fatally, and when DVDCancel or DVDClose ended it).
s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio);
#define DVDReadAsync(fileInfo, addr, length, offset, callback) \
  DVDReadAsyncPrio((fileInfo), (addr), (length), (offset), (callback), DVD_PRIO_NORMAL)
#define DVDRead(fileInfo, addr, length, offset) \
  DVDReadPrio((fileInfo), (addr), (length), (offset), DVD_PRIO_NORMAL)

// Ends the block's command: a queued one is dropped, a running one is stopped before this returns
// (state DVD_STATE_CANCELED, no callback), and a DVDReadPrio waiting on it returns -1. A block
// with no command in flight is left as it is. Returns 0 (-1 for null). Not from a completion
// callback of the same block (the command has ended there already).
s32 DVDCancel(DVDCommandBlock* block);
// The state of a command block (DVD_STATE_*): 2 queued, 1 running, 0 ended well, -1 fatal error,
// 9 ignored, 10 cancelled. A block never used reads 0.
s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block);
// The same for the file's own command block.
s32 DVDGetFileInfoStatus(const DVDFileInfo* fileInfo);
// Bytes delivered so far by the file's current or last command.
u32 DVDGetTransferredSize(DVDFileInfo* fileInfo);
// The drive's state (DVD_STATE_*), see above.
s32 DVDGetDriveStatus(void);

// The text of the last failure of a DVD call on any thread ("" when none yet).
const char* DVDHostGetLastError(void);

// ---- Host controls for tests --------------------------------------------------------------------
// Every status poll above (DVDGetDriveStatus, DVDGetCommandBlockStatus, DVDGetFileInfoStatus,
// DVDGetTransferredSize) counts as one poll of the drive for these controls.

// Clears every control below and the sticky fatal state. Waits for nothing.
void hostDvdReset(void);
// Re-reads the disc folder (hostSettings()->disc) into the file table. Only while no file is open
// and no command is queued.
void hostDvdRescan(void);
// The next `count` polls of DVDGetDriveStatus return states[0..count-1] in turn (copied), then the
// drive reports its own state again. A new script replaces the old one; count 0 ends it.
void hostDvdScriptDriveStatus(const s32* states, u32 count);
// Makes DVDGetDriveStatus report `state` until changed again (sticky: every poll sees it, ahead
// of the scripted states); 0x7fffffff gives the drive its own state back. hostDvdReset clears it.
void hostDvdSetStickyDriveStatus(s32 state);
// With bytes > 0 the drive moves at most `bytes` bytes per poll, and only when polled: each poll
// hands the drive that allowance and waits until it has used it (or has nothing to do), so a
// transfer takes a fixed, reproducible number of polls. 0 (the default) lets it run freely.
void hostDvdSetBytesPerPoll(u32 bytes);
// After `bytes` more bytes have been delivered (counted across transfers from this call on), the
// running transfer ends with `result` (negative). A fatal result (-1) also puts the drive into the
// fatal state (-1) until hostDvdReset. One failure per call.
void hostDvdFailAfter(u32 bytes, s32 result);
// The next `count` read requests are refused (DVDReadAsyncPrio FALSE, DVDReadPrio -1).
void hostDvdRefuseRequests(u32 count);
// Slow mode: with bytesPerSecond > 0 the drive paces its transfers to that rate on the host's
// real clock. 0 turns it off.
void hostDvdSetSlowMode(u32 bytesPerSecond);
// Number of read requests queued since start-up (a test tells disc reads from buffered ones).
u64 hostDvdGetReadCount(void);

#ifdef __cplusplus
}
#endif

#endif

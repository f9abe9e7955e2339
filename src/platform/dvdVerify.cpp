// Verified whole reads and the home-menu drive check.
#include "platform/dvdVerify.h"

#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"

namespace {
// Consecutive polls with a drive message, for this check alone.
S32 sHomeDvdErrorCount = 0;
}  // namespace

bool dvdDriveCheckPoll(S32* errorCount, bool* shown) {
  S32 drive = DVDGetDriveStatus();
  const char* message = wiiGetDvdMessage(drive);
  if (!message)
    return false;
  if (*errorCount > 8) {
    volumeSoundOff();
    wiiFreezeTime();
    wiiErrorMsg(message);
    *shown = true;
  }
  (*errorCount)++;
  if (drive != DVD_STATE_FATAL_ERROR)
    checkShutdownState();
  return true;
}

void dvdDriveCheckEnd(S32* errorCount, bool shown) {
  if (shown) {
    volumeSoundOn();
    wiiErrorMsg(" ");
    wiiUnfreezeTime();
  }
  *errorCount = 0;
}

bool dvdVerifyStatus() {
  bool shown = false;
  while (dvdDriveCheckPoll(&sHomeDvdErrorCount, &shown)) {
  }
  dvdDriveCheckEnd(&sHomeDvdErrorCount, shown);
  return true;
}

S32 dvdReadVerifyStatus(DVDFileInfo* file, void* buffer, S32 length, S32 offset) {
  if (!DVDReadAsyncPrio(file, buffer, length, offset, nullptr, DVD_PRIO_NORMAL))
    return -1;
  // Wait for this read itself, not for the whole drive to fall idle, so a long read of another
  // file does not hold it up; the drive state is still polled (and shown) on every pass.
  for (;;) {
    S32 state = DVDGetFileInfoStatus(file);
    if (state != DVD_STATE_BUSY && state != DVD_STATE_WAITING)
      return state == DVD_STATE_END ? S32(DVDGetTransferredSize(file)) : -1;
    dvdVerifyStatus();
  }
}

void* ReadDvdFileVerifyStatus(const char* path, U32* outSize) {
  if (outSize)
    *outSize = 0;
  DVDFileInfo file;
  if (!path || !DVDOpen(path, &file))
    return nullptr;
  U32 rounded = U32((U64(file.length) + 31) & ~U64(31));
  // At least one block, so an empty file still gives a buffer.
  void* buffer = _wiiAlloc(rounded ? rounded : 32, __FILE__, __LINE__);
  S32 got = dvdReadVerifyStatus(&file, buffer, S32(rounded), 0);
  DVDClose(&file);
  if (got != S32(rounded)) {
    _wiiFree(buffer, __FILE__, __LINE__);
    return nullptr;
  }
  if (outSize)
    *outSize = file.length;
  return buffer;
}

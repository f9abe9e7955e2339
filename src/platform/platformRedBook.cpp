// The CD-audio device registry and its console functions.
#include "platform/platformRedBook.h"

#include <string.h>

#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "platform/platform.h"

// Keeps the installed CD devices and passes playback calls to the one that is current. A device
// has to be installed, then opened by name or pointer, before track and volume calls reach it;
// until then they fail and leave a text for getLastError. The script functions at the end are thin
// wrappers that turn string arguments into numbers and failures into 0, false or an empty string.
// Device list, current device and error text are static, so scripts and engine code share them.
Vector<RedBookDevice*> RedBook::smDeviceList;
RedBookDevice* RedBook::smCurrentDevice = nullptr;
char RedBook::smLastError[RedBook::LastErrorSize] = "";

namespace {

// Folds only A to Z. Names of different length differ where the shorter one ends: "cd" against
// "CDR" compares 0 with 'r' and gives false.
bool sameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    U8 ca = U8(*a), cb = U8(*b);
    if (ca >= 'A' && ca <= 'Z')
      ca = U8(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z')
      cb = U8(cb - 'A' + 'a');
    if (ca != cb)
      return false;
    if (ca == 0)
      return true;
  }
}

const char* const kNoDevice = "No device is currently open";

}  // namespace

RedBookDevice::~RedBookDevice() { dFree(mDeviceName); }

void RedBook::init() {}

// Closing comes first because the current device is also in the list, and its close() must run
// before it is deleted.
void RedBook::destroy() {
  close();
  for (U32 i = 0; i < smDeviceList.size(); i++)
    delete smDeviceList[i];
  smDeviceList.clear();
}

// Takes ownership: destroy() deletes the device, so it must come from new and be installed only
// once.
void RedBook::installDevice(RedBookDevice* device) { smDeviceList.push_back(device); }

RedBookDevice* RedBook::getCurrentDevice() { return smCurrentDevice; }

U32 RedBook::getDeviceCount() { return smDeviceList.size(); }

const char* RedBook::getDeviceName(U32 index) {
  // The index is unsigned, so a script's -1 arrives as 4294967295 and is rejected by this same
  // test.
  if (index >= smDeviceList.size()) {
    setLastError("Invalid device index");
    return "";
  }
  const char* name = smDeviceList[index]->mDeviceName;
  return name ? name : "";
}

void RedBook::setLastError(const char* text) {
  // The limit leaves room for the terminator: 1,023 characters fit, 1,024 do not.
  if (!text || strlen(text) >= LastErrorSize)
    text = "Invalid error string passed";
  strcpy(smLastError, text);
}

const char* RedBook::getLastError() { return smLastError; }

bool RedBook::open(const char* name) {
  if (!name) {
    setLastError("Invalid device name");
    return false;
  }
  for (U32 i = 0; i < smDeviceList.size(); i++) {
    const char* devName = smDeviceList[i]->mDeviceName;
    // Devices without a name are passed over, so they can be opened only by pointer.
    if (devName && sameNameIgnoringCase(devName, name))
      return open(smDeviceList[i]);
  }
  setLastError("Failed to find device");
  return false;
}

bool RedBook::open(RedBookDevice* device) {
  if (!device) {
    setLastError("Invalid device passed");
    return false;
  }
  close();
  // Set before the device's own open() runs, and kept whatever that returns.
  smCurrentDevice = device;
  return device->open();
}

bool RedBook::close() {
  if (!smCurrentDevice) {
    setLastError(kNoDevice);
    return false;
  }
  RedBookDevice* device = smCurrentDevice;
  // Cleared before the device's close() runs, so the device is no longer current even if that
  // reports failure.
  smCurrentDevice = nullptr;
  return device->close();
}

bool RedBook::play(U32 track) {
  if (!smCurrentDevice) {
    setLastError(kNoDevice);
    return false;
  }
  return smCurrentDevice->play(track);
}

bool RedBook::stop() {
  if (!smCurrentDevice) {
    setLastError(kNoDevice);
    return false;
  }
  return smCurrentDevice->stop();
}

bool RedBook::getTrackCount(U32* numTracks) {
  if (!smCurrentDevice) {
    setLastError(kNoDevice);
    return false;
  }
  return smCurrentDevice->getTrackCount(numTracks);
}

bool RedBook::getVolume(F32* volume) {
  if (!smCurrentDevice) {
    setLastError(kNoDevice);
    return false;
  }
  return smCurrentDevice->getVolume(volume);
}

bool RedBook::setVolume(F32 volume) {
  if (!smCurrentDevice) {
    setLastError(kNoDevice);
    return false;
  }
  return smCurrentDevice->setVolume(volume);
}

void RedBook::handleCallback(U32 type) {
  // Other types are ignored. The 2 counts the script function's name and its one argument.
  if (type == PlayFinished)
    Con::executef(2, "RedBookCallback", "PlayFinished");
}

// ---- Console functions ----------------------------------------------------------------------------

// Without a name, the first installed device ("" when there is none, which finds nothing).
ConsoleFunction(redbookOpen, bool, 1, 2, "") {
  // argc counts the function's own name, so 1 means that no device name was given.
  if (argc == 1)
    return RedBook::open(RedBook::getDeviceName(0));
  return RedBook::open(argv[1]);
}

ConsoleFunction(redbookClose, bool, 1, 1, "") { return RedBook::close(); }

ConsoleFunction(redbookPlay, bool, 2, 2, "") { return RedBook::play(U32(dAtoi(argv[1]))); }

ConsoleFunction(redbookStop, bool, 1, 1, "") { return RedBook::stop(); }

ConsoleFunction(redbookGetTrackCount, S32, 1, 1, "") {
  U32 count = 0;
  // The count is read only on success; a script sees 0 both for failure and for a disc reported as
  // having no tracks.
  if (!RedBook::getTrackCount(&count))
    return 0;
  return S32(count);
}

ConsoleFunction(redbookGetVolume, F32, 1, 1, "") {
  F32 volume = 0.0f;
  if (!RedBook::getVolume(&volume))
    return 0.0f;
  return volume;
}

ConsoleFunction(redbookSetVolume, bool, 2, 2, "") { return RedBook::setVolume(dAtof(argv[1])); }

ConsoleFunction(redbookGetDeviceCount, S32, 1, 1, "") { return S32(RedBook::getDeviceCount()); }

ConsoleFunction(redbookGetDeviceName, const char*, 2, 2, "") {
  return RedBook::getDeviceName(U32(dAtoi(argv[1])));
}

ConsoleFunction(redbookGetLastError, const char*, 1, 1, "") { return RedBook::getLastError(); }

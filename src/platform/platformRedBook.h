// RedBook: the engine's layer for playing audio-CD tracks through platform CD devices.
//
// A list of installed devices (owned), at most one current (open) device and a last-error text.
// Every failure writes its text into the last error and gives a neutral result (false, 0, "");
// nothing is printed. Successful operations leave the last error as it was. This console
// installs no device, so every device operation fails with "No device is currently open".
//
// Main thread only: `handleCallback` calls into the script engine.
#ifndef KALVO_PLATFORM_PLATFORMREDBOOK_H
#define KALVO_PLATFORM_PLATFORMREDBOOK_H

#include "core/tVector.h"
#include "platform/types.h"

// The base of a platform's CD device.
class RedBookDevice {
public:
  bool mAcquired = false;          // for the platform device's own use
  char* mDeviceName = nullptr;     // owned (dMalloc), freed by the destructor

  RedBookDevice() = default;
  virtual ~RedBookDevice();

  virtual bool open() = 0;
  virtual bool close() = 0;
  virtual bool play(U32 track) = 0;
  virtual bool stop() = 0;
  virtual bool getTrackCount(U32* numTracks) = 0;
  virtual bool getVolume(F32* volume) = 0;
  virtual bool setVolume(F32 volume) = 0;
};

class RedBook {
public:
  enum { LastErrorSize = 1024 };
  enum CallbackType { PlayFinished = 0 };

  static Vector<RedBookDevice*> smDeviceList;
  static RedBookDevice* smCurrentDevice;
  static char smLastError[LastErrorSize];

  static void init();
  // Closes the current device as close() does, then destroys every device.
  static void destroy();

  static void installDevice(RedBookDevice* device);
  static RedBookDevice* getCurrentDevice();
  static U32 getDeviceCount();
  // "" with "Invalid device index" for an index not below the count.
  static const char* getDeviceName(U32 index);

  // A missing text, or one of 1,024 characters or more, stores "Invalid error string passed".
  static void setLastError(const char* text);
  static const char* getLastError();

  // The first device whose name equals name ignoring case.
  static bool open(const char* name);
  // Closes the current device first (whatever that reports), then opens this one.
  static bool open(RedBookDevice* device);
  static bool close();

  static bool play(U32 track);
  static bool stop();
  static bool getTrackCount(U32* numTracks);
  static bool getVolume(F32* volume);
  static bool setVolume(F32 volume);

  // PlayFinished calls the script function "RedBookCallback" with "PlayFinished".
  static void handleCallback(U32 type);
};

#endif

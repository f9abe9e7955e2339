/*
 * Turns the remotes' KPAD samples into engine events and keeps a short history of them for
 * scripts. wiiInitControllers starts the library and records the remotes present, wiiInputInit
 * then prepares the button map and the filters, and wiiInputProcess does the polling, posting
 * connection, button and motion events to Game. The records in Input::smDevices are shared with
 * the connect callback, so connection flags change under the interrupt lock. The filters do two
 * jobs: their newest value tells whether an axis changed, and their mean answers script queries.
 */
#include "shell/wiiInput.h"

#include <stdio.h>
#include <string.h>

#include "gui/guiCanvas.h"
#include "platform/consoleLink.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "sdk/kpad/kpad.h"
#include "sdk/os/os.h"
#include "shell/shell_local.h"
#include "shell/wiiMotion.h"
#include "shell/wiiSpeaker.h"

// ---- FilteredSignal -----------------------------------------------------------------------------

FilteredSignal::FilteredSignal(F32 size, F32 value) {
  // Sizes are held to 1 to 20, so 0.5 becomes 1 and 25 becomes 20. The lower bound also keeps
  // GetFilteredValue from dividing by zero.
  F32 s = size < 1.0f ? 1.0f : size > 20.0f ? 20.0f : size;
  for (int c = 0; c < 4; c++) {
    mSize[c] = S32(s);
    Reset(c, value);
  }
}

void FilteredSignal::Reset(S32 channel, F32 value) {
  if (channel < 0 || channel > 3)
    return;
  // Filling the whole window makes the mean equal `value` at once, so no count of pushed entries
  // is needed.
  mIndex[channel] = 0;
  for (S32 i = 0; i < mSize[channel]; i++)
    mValues[channel][i] = value;
}

void FilteredSignal::Push(S32 channel, F32 value) {
  if (channel < 0 || channel > 3)
    return;
  // The index moves before the write and so stays on the newest entry, which GetCurrentValue
  // relies on. With size 5, index 4 wraps to 0 and the oldest entry is overwritten.
  if (++mIndex[channel] >= mSize[channel])
    mIndex[channel] = 0;
  mValues[channel][mIndex[channel]] = value;
}

F32 FilteredSignal::GetCurrentValue(S32 channel) const {
  return channel < 0 || channel > 3 ? 0.0f : mValues[channel][mIndex[channel]];
}

// The mean covers the full window, including entries left from Reset: with size 10 reset to 0, a
// single push of 5 gives 0.5.
F32 FilteredSignal::GetFilteredValue(S32 channel) const {
  if (channel < 0 || channel > 3)
    return 0.0f;
  F32 sum = 0.0f;
  for (S32 i = 0; i < mSize[channel]; i++)
    sum += mValues[channel][i];
  return sum / F32(mSize[channel]);
}

// ---- State --------------------------------------------------------------------------------------

InputDevice Input::smDevices[4];
// -1 reads every channel below wiiMoteCount; another value restricts wiiInputProcess to the
// channel of that number.
S32 Input::mActiveDevice = -1;
U32 wiiMoteCount = 4;
bool wiiMoteHomeButtonEnable = true;
bool wiiMoteErrorCheckEnabled = true;

namespace {

constexpr U16 kUnmapped = 561;
constexpr U32 kHome = 0x8000;
constexpr U16 kDeviceRemote = 4;
constexpr U16 kObjButton = 2;
constexpr U16 kObjXAxis = 523, kObjYAxis = 524, kObjRXAxis = 526, kObjRYAxis = 527;
constexpr U16 kObjAcc[3] = {558, 559, 560};

struct ButtonMapEntry {
  U32 zero;
  U32 code;
};
// Indexed by the bit number of the SDK's button mask: 0x0800 is bit 11, so slot 11 holds code 536.
ButtonMapEntry g_buttonMap[16];
U32 gNumButtons = 16;
bool enableGui = false;

// Index 0 is the newest sample of a read. wiiMoteStatus prints from here between passes.
KPADStatus status[4][KPAD_MAX_READ_BUFS];
U32 numBuffers[4];
// Separate from `status`, so the reads made while a popup is open do not overwrite the samples
// scripts look at.
KPADStatus sHomeOnlyStatus[KPAD_MAX_READ_BUFS];

// These hold whole pixels as last posted, not the raw pointer position, which g_lastPosX and
// g_lastPosY keep.
FilteredSignal g_lastAimX(5, 0), g_lastAimY(5, 0);
FilteredSignal g_lastPosX(10, 0), g_lastPosY(10, 0), g_lastDist(10, 0);
FilteredSignal g_lastStickX(5, 0), g_lastStickY(5, 0);
FilteredSignal g_lastAccX(10, 0), g_lastAccY(10, 0), g_lastAccZ(10, 0);
// wiiInputInit resets the filters through this list, so a new filter has to be added here too.
FilteredSignal* const kSignals[] = {&g_lastAimX,   &g_lastAimY,   &g_lastPosX, &g_lastPosY,
                                    &g_lastDist,   &g_lastStickX, &g_lastStickY,
                                    &g_lastAccX,   &g_lastAccY,   &g_lastAccZ};

// With no query set, or one returning 0, the remote error popup may run; another result holds it
// back.
S32 (*sMovieState)() = nullptr;

// The SDK's button bits in map order, with the codes the action maps name.
const struct {
  U32 bit;
  U16 code;
} kButtonCodes[] = {
    {0x0800, 536}, {0x0400, 537}, {0x0001, 538}, {0x0002, 539}, {0x0008, 540}, {0x0004, 541},
    {0x0200, 542}, {0x0100, 543}, {0x0010, 544}, {0x1000, 545}, {0x2000, 546}, {0x4000, 547},
};

// Game must exist by the time this runs, since it is used without a test.
void post(U32 channel, U16 objType, U16 code, U8 action, F32 value) {
  InputEvent e;
  e.deviceInst = channel;
  e.fValue = value;
  e.deviceType = kDeviceRemote;
  e.objType = objType;
  e.objInst = code;
  e.action = action;
  Game->postEvent(e);
}

// The record writes of a connection change; the caller holds the interrupt lock.
void markConnection(U32 channel, bool connected) {
  OSReport(connected ? "onDeviceConnected %u\n" : "onDeviceDisconnected %u\n", channel);
  if (connected)
    wiiSpeakerStart(S32(channel));
  else
    wiiSpeakerClear(S32(channel));
  InputDevice& d = Input::smDevices[channel];
  // A change of state leaves the two flags unequal, which is the edge wiiInputProcess looks for
  // before it makes them equal again.
  d.prevConnected = d.connected;
  d.connected = connected;
  // A remote that connects starts with a clean error count, so an earlier absence does not bring
  // the message up sooner.
  if (connected) {
    d.errorState = 0;
    d.errorCount = 0;
  }
}

void disconnectChannel(U32 channel) {
  WPADDisconnect(S32(channel));
  BOOL level = OSDisableInterrupts();
  markConnection(channel, false);
  OSRestoreInterrupts(level);
}

void wpadConnectCallback(s32 chan, s32 reason) {
  if (chan < 0 || chan > 3)
    return;
  BOOL level = OSDisableInterrupts();
  OSReport("ConnectCallback(%d) : %s\n", chan, reason >= 0 ? "connect" : "disconnect");
  // A remote on a channel beyond the allowed count is turned away and recorded as disconnected,
  // whatever the reason code says.
  if (U32(chan) >= wiiMoteCount) {
    WPADDisconnect(chan);
    markConnection(U32(chan), false);
  } else if (reason >= 0) {
    markConnection(U32(chan), true);
  } else {
    markConnection(U32(chan), false);
  }
  OSRestoreInterrupts(level);
}

// Pixel position of a pointer coordinate (-1..1) in a frame of `size` pixels, single precision,
// truncated toward zero; kept inside the S32 range.
S32 toPixel(F32 v, F32 size) {
  // Maps -1..1 onto 0..size: for 640, -1 gives 0, 0 gives 320, 0.5 gives 480 and 1 gives 640.
  F32 p = size * v;
  p = p * 0.5f;
  p = p + size * 0.5f;
  // Written as a negated comparison so that NaN lands here as well and becomes 0. Values too low
  // become the smallest S32; casting a float outside the S32 range would be undefined.
  if (!(p > -2147483520.0f))
    return p != p ? 0 : -2147483647 - 1;
  if (p > 2147483520.0f)
    return 2147483647;
  return S32(p);
}

// `lines`: the picture's height in the current TV mode (448, 480 or 528). The pointer's -1..1
// spans the picture the GUI draws, and the canvas draws and hit-tests in the mode's lines, so y
// is taken in those lines: over a 480-line frame the pointer would sit below the remote's aim in
// 448 lines and above it in 528, whose last 48 lines it could not reach.
void processSample(U32 channel, const KPADStatus& k, F32 lines) {
  if (wiiHistoryRecording(S32(channel)))
    wiiHistoryAppend(S32(channel), k);
  Input::smDevices[channel].onScreen = k.dpd_valid_fg > 0;
  const S32 x = toPixel(k.pos.x, 640.0f);
  const S32 y = toPixel(k.pos.y, lines);
  const F32 aimX = g_lastAimX.GetCurrentValue(S32(channel));
  const F32 aimY = g_lastAimY.GetCurrentValue(S32(channel));
  // Comparing whole pixels means that pointer jitter within one pixel posts nothing.
  const bool xMoved = F32(x) != aimX, yMoved = F32(y) != aimY;
  // The mouse event carries the absolute position and the axis events the difference: moving from
  // x 320 to 330 posts xPos 330 and an axis value of 10.
  if (xMoved || yMoved) {
    MouseMoveEvent m;
    m.deviceInst = channel;
    m.xPos = x;
    m.yPos = y;
    m.horizonX = k.horizon.x;
    m.horizonY = k.horizon.y;
    Game->postEvent(m);
    if (xMoved)
      post(channel, kObjXAxis, 0, SI_MOVE, F32(x) - aimX);
    if (yMoved)
      post(channel, kObjYAxis, 0, SI_MOVE, F32(y) - aimY);
    g_lastAimX.Push(S32(channel), F32(x));
    g_lastAimY.Push(S32(channel), F32(y));
  }
  // Pushed for every sample, changed or not, so the means that scripts read span the last ten
  // samples.
  g_lastPosX.Push(S32(channel), k.pos.x);
  g_lastPosY.Push(S32(channel), k.pos.y);
  g_lastDist.Push(S32(channel), k.dist);
  // The stick fields belong to the extension's part of the sample and are read only when the
  // nunchuk type is reported.
  if (k.dev_type == WPAD_DEV_FREESTYLE) {
    const Vec2 stick = k.ex_status.fs.stick;
    if (stick.x != g_lastStickX.GetCurrentValue(S32(channel))) {
      post(channel, kObjRXAxis, 0, SI_MOVE, stick.x);
      g_lastStickX.Push(S32(channel), stick.x);
    }
    if (stick.y != g_lastStickY.GetCurrentValue(S32(channel))) {
      // The event's sign is flipped but the filter keeps the raw value, so the next comparison is
      // like with like: a stick at 0.5 posts -0.5 and stores 0.5.
      post(channel, kObjRYAxis, 1, SI_MOVE, -stick.y);
      g_lastStickY.Push(S32(channel), stick.y);
    }
  }
  const F32 acc[3] = {k.acc.x, k.acc.y, k.acc.z};
  FilteredSignal* const accSignals[3] = {&g_lastAccX, &g_lastAccY, &g_lastAccZ};
  // Unlike position and distance, acceleration is pushed only on a change, so a remote held at one
  // exact reading keeps its earlier values in the mean.
  for (int a = 0; a < 3; a++) {
    if (acc[a] != accSignals[a]->GetCurrentValue(S32(channel))) {
      accSignals[a]->Push(S32(channel), acc[a]);
      post(channel, kObjAcc[a], 0, SI_MOVE, acc[a]);
    }
  }
}

}  // namespace

bool Input::isDeviceConnected(S32 channel) {
  return channel >= 0 && channel < 4 && smDevices[channel].connected;
}

void Input::initCursors() {
  if (!Canvas)
    return;
  for (S32 c = 0; c < 4; c++)
    if (Input::smDevices[c].connected)
      Canvas->enableCursor(c, true);
}

void wiiInputSetMovieStateQuery(S32 (*query)()) { sMovieState = query; }

void wiiEnableDPD(S32 channel) { KPADEnableDPD(channel); }
void wiiDisableDPD(S32 channel) { KPADDisableDPD(channel); }

void wiiInputInit() {
  Con::printf("Input Init:");
  wiiSpeakerInit();
  // All slots are marked unmapped first, so bits missing from kButtonCodes, the home button's
  // among them, post no button event.
  for (auto& e : g_buttonMap)
    e = {0, kUnmapped};
  for (const auto& b : kButtonCodes)
    g_buttonMap[__builtin_ctz(b.bit)].code = b.code;
  for (S32 c = 0; c < 4; c++) {
    // The controllers were started before the libraries (wiiInitControllers): a remote already
    // connected keeps its flag, and the cleared previous flag makes the first pass post its
    // connection, so the script hears of remotes present at start-up too.
    Input::smDevices[c].prevConnected = 0;
    for (FilteredSignal* s : kSignals)
      s->Reset(c, 0.0f);
    KPADSetBtnRepeat(c, 0.0f, 0.01f);
    KPADSetAccParam(c, 0.0f, 1.0f);
    KPADSetPosParam(c, 0.02f, 0.1f);
  }
}

void wiiInputProcess() {
  // Unless an override handles the popup, it asks the callback for a text first and returns at
  // once on null, so this call also advances the error counters on a normal pass. With a text it
  // blocks here until the callback returns null.
  if (wiiMoteErrorCheckEnabled && (!sMovieState || sMovieState() == 0))
    wiiGuiMessageBoxPopup("Wii Remote Error", wiiInputErrorMessageCallback);
  // Connection edges: one event per change of the flag, read under the interrupt lock.
  for (U32 c = 0; c < 4; c++) {
    // The connect callback may change the flags at any moment, so comparing and updating them is
    // one locked step. The events are posted from the local copies after the lock is released.
    BOOL level = OSDisableInterrupts();
    InputDevice& d = Input::smDevices[c];
    const bool up = d.connected && !d.prevConnected, down = d.prevConnected && !d.connected;
    d.prevConnected = d.connected;
    OSRestoreInterrupts(level);
    if (up)
      post(c, kObjButton, 0, SI_CONNECTED, 0.0f);
    else if (down)
      post(c, kObjButton, 0, SI_DISCONNECTED, 0.0f);
  }
  const F32 lines = F32(Platform::getWindowSize().y);
  for (U32 c = 0; c < wiiMoteCount && c < 4; c++) {
    if (Input::mActiveDevice != -1 && S32(c) != Input::mActiveDevice)
      continue;
    const s32 n = KPADRead(S32(c), status[c], KPAD_MAX_READ_BUFS);
    numBuffers[c] = n > 0 ? U32(n) : 0;
    if (n <= 0)
      continue;
    if (n == KPAD_MAX_READ_BUFS)
      Con::warnf("WiiInput: KPAD buffers where full. Possible loss of data");
    const KPADStatus& newest = status[c][0];
    // A home press ends the whole pass: this channel's other buttons and motion, and the channels
    // after it, are not handled until a later call.
    if (newest.trig & kHome) {
      if (wiiMoteHomeButtonEnable)
        homemenuStart();
      else
        Con::executef(1, "onShowHomeButtonIcon");
      return;
    }
    for (U32 i = 0; i < gNumButtons && i < 16; i++) {
      const U32 code = g_buttonMap[i].code;
      if (code == kUnmapped)
        continue;
      // The slot number doubles as the bit number: bit 11 set in `trig` posts code 536 as SI_MAKE
      // with value 1.
      if (newest.trig & (1u << i))
        post(c, kObjButton, U16(code), SI_MAKE, 1.0f);
      else if (newest.release & (1u << i))
        post(c, kObjButton, U16(code), SI_BREAK, 0.0f);
    }
    // Samples run from newest to oldest, so they are walked backwards. That makes each axis
    // difference follow from the sample before it and leaves the newest value in the filters.
    for (s32 i = n - 1; i >= 0; i--)
      processSample(c, status[c][i], lines);
  }
}

// Serves the popup's loop, which does not run wiiInputProcess itself. The samples read here are
// consumed without posting events, and several home presses at once open the menu a single time.
void Input::processHomeButtonOnly() {
  bool open = false;
  for (S32 c = 0; c < 4; c++) {
    const s32 n = KPADRead(c, sHomeOnlyStatus, KPAD_MAX_READ_BUFS);
    if (n > 0 && (sHomeOnlyStatus[0].trig & kHome))
      open = true;
  }
  if (open)
    homemenuStart();
}

// Returns the text for the first required channel whose error has lasted long enough, else null,
// which also closes a popup already showing. State 1 means no controller, 2 a missing nunchuk;
// other probe failures count as no error.
const char* wiiInputErrorMessageCallback() {
  for (U32 c = 0; c < wiiMoteCount && c < 4; c++) {
    InputDevice& d = Input::smDevices[c];
    if (!d.required)
      continue;
    u32 type = 255;
    const s32 r = WPADProbe(S32(c), &type);
    U8 state = 0;
    if (r == WPAD_ERR_NONE)
      state = d.needNunchuk && type != WPAD_DEV_FREESTYLE ? 2 : 0;
    else if (r == WPAD_ERR_NO_CONTROLLER)
      state = 1;
    if (state != d.errorState) {
      d.errorState = state;
      d.errorCount = 0;
    }
    if (d.errorState != 0) {
      // The count starts at 0 when the state changes and rises by one per call, so a steady error
      // is first reported on the 32nd call in a row, when it stands at 31. Brief dropouts stay
      // silent.
      if (d.errorCount > 30)
        return wiiGetCONTMessage(d.errorState == 1 ? 9 : 0);
      d.errorCount++;
    }
  }
  return nullptr;
}

void wiiInitControllers() {
  KPADInit();
  // The library reports set-up at once on this host; a stalled one is given 1 s of console time.
  const OSTime start = OSGetTime();
  while (WPADGetStatus() != WPAD_STATE_SETUP) {
    if (OSGetTime() - start >= OS_TIMER_CLOCK) {
      OSReport("wiiInitControllers: the remote library did not start within 1 s\n");
      break;
    }
    OSSleepTicks(OSMillisecondsToTicks(1));
  }
  Input::mActiveDevice = -1;
  for (U32 c = 0; c < 4; c++) {
    // The callback is registered before the probe, so a remote connecting in between is still
    // noticed; the probe finds those that were already there.
    KPADSetConnectCallback(S32(c), wpadConnectCallback);
    u32 type = 0;
    s32 r;
    // Busy and transfer are passing states, so the probe repeats until it gives another answer.
    // Results other than success or no controller leave the record as it was.
    do
      r = WPADProbe(S32(c), &type);
    while (r == WPAD_ERR_BUSY || r == WPAD_ERR_TRANSFER);
    BOOL level = OSDisableInterrupts();
    if (r == WPAD_ERR_NO_CONTROLLER)
      markConnection(c, false);
    else if (r == WPAD_ERR_NONE)
      markConnection(c, true);
    OSRestoreInterrupts(level);
  }
  for (U32 c = wiiMoteCount; c < 4; c++)
    disconnectChannel(c);
}

// ---- Script functions ---------------------------------------------------------------------------

namespace {

// An optional channel argument: 0 when absent, clamped to 0-3.
S32 optionalChannel(S32 argc, const char** argv) {
  // argc counts the function's own name, so 1 means that no channel was given.
  if (argc < 2)
    return 0;
  const S32 c = dAtoi(argv[1]);
  return c < 0 ? 0 : c > 3 ? 3 : c;
}

// A mandatory channel argument: -1 (after an error line) when outside 0-3.
S32 mandatoryChannel(const char* function, const char* arg) {
  const S32 c = dAtoi(arg);
  if (c >= 0 && c <= 3)
    return c;
  Con::errorf("%s: channel %s is not 0-3", function, arg);
  return -1;
}

}  // namespace

ConsoleFunction(WiiMoteGuiEnable, void, 1, 1, "()") { enableGui = true; }
ConsoleFunction(WiiMoteHomeButtonEnable, void, 2, 2, "(bool)") {
  wiiMoteHomeButtonEnable = dAtob(argv[1]);
}
ConsoleFunction(setWiiMoteCount, void, 2, 2, "(count)") {
  const U32 n = U32(dAtoi(argv[1]));
  // The conversion to unsigned makes a negative count very large, so -1 ends up as 4. The count is
  // stored before the disconnects, so the connect callback already refuses the channels being
  // dropped.
  wiiMoteCount = n > 4 ? 4 : n;
  for (U32 c = wiiMoteCount; c < 4; c++)
    disconnectChannel(c);
}
ConsoleFunction(setWiiMoteErrorCheck, void, 2, 2, "(bool)") {
  wiiMoteErrorCheckEnabled = dAtob(argv[1]);
}
ConsoleFunction(setWiiMoteNeedNunchuk, void, 3, 3, "(channel, bool)") {
  const S32 c = mandatoryChannel("setWiiMoteNeedNunchuk", argv[1]);
  if (c >= 0)
    Input::smDevices[c].needNunchuk = dAtob(argv[2]);
}
// Only channels marked here are looked at by wiiInputErrorMessageCallback; the nunchuk requirement
// has no effect on the others.
ConsoleFunction(setWiiMoteRequired, void, 3, 3, "(channel, bool)") {
  const S32 c = mandatoryChannel("setWiiMoteRequired", argv[1]);
  if (c >= 0)
    Input::smDevices[c].required = dAtob(argv[2]);
}
ConsoleFunction(isWiiMoteConnected, bool, 2, 2, "(channel)") {
  const S32 c = mandatoryChannel("isWiiMoteConnected", argv[1]);
  return c >= 0 && Input::smDevices[c].connected;
}
ConsoleFunction(setActiveInputDevice, void, 2, 2, "(channel)") {
  // Stored as given: -1 restores reading of all channels, while a number that matches no polled
  // channel stops the reading in wiiInputProcess.
  Input::mActiveDevice = dAtoi(argv[1]);
}
ConsoleFunction(getActiveInputDevice, S32, 1, 1, "()") { return Input::mActiveDevice; }
ConsoleFunction(isWiiMoteOnScreen, bool, 2, 2, "(channel)") {
  const S32 c = mandatoryChannel("isWiiMoteOnScreen", argv[1]);
  return c >= 0 && Input::smDevices[c].onScreen;
}
ConsoleFunction(isJoystickDetected, bool, 1, 1, "()") { return false; }
ConsoleFunction(getJoystickAxes, const char*, 2, 2, "(instance)") { return ""; }
ConsoleFunction(wiiMoteStartRumble, void, 1, 2, "([channel])") {
  WPADControlMotor(optionalChannel(argc, argv), WPAD_MOTOR_RUMBLE);
}
ConsoleFunction(wiiMoteStopRumble, void, 1, 2, "([channel])") {
  WPADControlMotor(optionalChannel(argc, argv), WPAD_MOTOR_STOP);
}
ConsoleFunction(wiiMoteDist, F32, 1, 2, "([channel])") {
  return g_lastDist.GetFilteredValue(optionalChannel(argc, argv));
}
ConsoleFunction(wiiMotePos, const char*, 1, 2, "([channel])") {
  const S32 c = optionalChannel(argc, argv);
  // The text goes into the console's return buffer because a local array would be gone once the
  // function returns.
  char* buf = Con::getReturnBuffer(64);
  snprintf(buf, 64, "%f %f", g_lastPosX.GetFilteredValue(c), g_lastPosY.GetFilteredValue(c));
  return buf;
}
ConsoleFunction(wiiMoteAcc, const char*, 1, 2, "([channel])") {
  const S32 c = optionalChannel(argc, argv);
  char* buf = Con::getReturnBuffer(96);
  snprintf(buf, 96, "%f %f %f", g_lastAccX.GetFilteredValue(c), g_lastAccY.GetFilteredValue(c),
           g_lastAccZ.GetFilteredValue(c));
  return buf;
}
ConsoleFunction(wiiMoteStatus, const char*, 1, 2, "([channel])") {
  // Shows the newest sample as read, without the averaging that wiiMotePos, wiiMoteAcc and
  // wiiMoteDist apply.
  const KPADStatus& k = status[optionalChannel(argc, argv)][0];
  constexpr U32 kSize = 512;
  char* buf = Con::getReturnBuffer(kSize);
  snprintf(buf, kSize,
           "Valid(%s)\n  Pos( %.2f %.2f ) Vec( %.2f %.2f ) Speed ( %.2f )\n  Acc( %.2f %.2f %.2f ) "
           "Value( %.2f ) Speed( %.2f )\n  Acc_Vertical( %.2f %.2f )\n  Dist( %.2f ) Vec( %.2f ) "
           "Speed( %.2f )\n  Horizon( %.2f %.2f ) Vec( %.2f %.2f ) Speed( %.2f )",
           k.dpd_valid_fg > 0 ? "true" : "false", k.pos.x, k.pos.y, k.vec.x, k.vec.y, k.speed,
           k.acc.x, k.acc.y, k.acc.z, k.acc_value, k.acc_speed, k.acc_vertical.x,
           k.acc_vertical.y, k.dist, k.dist_vec, k.dist_speed, k.horizon.x, k.horizon.y,
           k.hori_vec.x, k.hori_vec.y, k.hori_speed);
  return buf;
}

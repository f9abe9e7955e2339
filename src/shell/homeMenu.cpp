// The home-button menu's set-up and loop (see homeMenu.h).
//
// Set-up reads the menu's files whole (ReadDvdFileVerifyStatus: the read waits for its own
// transfer while showing drive messages, and ends on a completed or failed read), binds the icon
// file and creates the menu; any file missing or refused leaves the menu unavailable for the run
// (HOME then does nothing). The buffers last for the program's life.
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "graphics/wiigl.h"
#include "platform/consoleLink.h"
#include "platform/dvdVerify.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/ax/ax.h"
#include "sdk/gx/gx.h"
#include "sdk/kpad/kpad.h"
#include "sdk/mtx/mtx.h"
#include "sdk/os/os.h"
#include "sdk/pad/pad.h"
#include "sdk/tpl/tpl.h"
#include "sdk/vi/vi.h"
#include "sdk/wpad/wpad.h"
#include "shell/demoGame.h"
#include "shell/homeMenu.h"
#include "shell/shellServices.h"
#include "shell/shell_local.h"
#include "shell/wiiSpeaker.h"

namespace {

constexpr U32 kWorkBytes = 524288;
constexpr U32 kSoundWorkBytes = 100096;
constexpr U32 kCopyWidth = 640;

const char* const kLayoutFiles[7] = {
    "/homeBtn.arc",     "/homeBtn_ENG.arc", "/homeBtn_GER.arc", "/homeBtn_FRA.arc",
    "/homeBtn_SPA.arc", "/homeBtn_ITA.arc", "/homeBtn_NED.arc",
};

bool sReady = false;
HBMDataInfo sInfo;
void* sSoundArchive = nullptr;
U32 sSoundArchiveBytes = 0;
void* sSoundWork = nullptr;
TPLPalette* sIcon = nullptr;
void* sCopyBuffer = nullptr;
U32 sCopyHeight = 0;
GXTexObj sCopyTexture;
HomeMenuSoundHooks sSoundHooks = {};
bool sHomeMenuAllowed = true;  // recorded for the script; HOME is gated by WiiMoteHomeButtonEnable

// One opening's saved state.
bool sDpdEnabled[4];
U16 sAuxA = 0, sAuxB = 0, sAuxC = 0, sMaster = 0;
AXUserCallback sPreviousCallback = nullptr;
S32 sShutdownRequest = WII_SHUTDOWN_NONE;
HBMControllerData sFeed;
KPADStatus sSamples[4][KPAD_MAX_READ_BUFS];

// A whole file of the menu's folder; null when it cannot be read.
void* loadFile(const char* name, U32* size) {
  char path[64];
  snprintf(path, sizeof path, "/HomeButton2%s", name);
  void* data = ReadDvdFileVerifyStatus(path, size);
  if (!data)
    Con::warnf("homemenuInit: cannot read %s", path);
  return data;
}

// The file that an HBMCreate error names by its role (the library sees buffers, not files).
const char* fileOfMenuError(const char* error, const char* layout) {
  static char path[64];
  const char* name = layout;
  if (strncmp(error, "speaker sounds", 14) == 0)
    name = "/SpeakerSe.arc";
  else if (strncmp(error, "home.csv", 8) == 0)
    name = "/home.csv";
  else if (strncmp(error, "config.txt", 10) == 0)
    name = "/config.txt";
  snprintf(path, sizeof path, "/HomeButton2%s", name);
  return path;
}

void freeFile(const void* p) {
  if (p)
    _wiiFree(const_cast<void*>(p), __FILE__, __LINE__);
}

void emptyAudioCallback() {}

void restorePointers() {
  for (s32 chan = 0; chan < 4; chan++) {
    if (sDpdEnabled[chan])
      KPADEnableDPD(chan);
    else
      KPADDisableDPD(chan);
  }
}

// The GX set-up of the background quad: positions and texture coordinates as direct 32-bit
// floats, one channel, one generation through texture matrix 0, one replacing stage.
void InitGX() {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetNumChans(1);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXSetTexCoordScaleManually(GX_TEXCOORD0, GX_FALSE, 0, 0);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  GXSetZMode(GX_FALSE, GX_LEQUAL, GX_FALSE);
  GXSetCullMode(GX_CULL_NONE);
  const f32 identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXLoadTexMtxImm(identity, GX_TEXMTX0, GX_MTX2x4);
  GXSetCurrentMtx(GX_PNMTX0);
}

// The embedded frame buffer (the game's last picture) into the screen copy, as a clamped RGB565
// texture without mip-maps.
void framebufferCopy() {
  const U32 bytes = GXGetTexBufferSize(kCopyWidth, U16(sCopyHeight), GX_TF_RGB565, GX_FALSE, 0);
  DCInvalidateRange(sCopyBuffer, bytes);
  GXSetTexCopySrc(0, 0, kCopyWidth, U16(sCopyHeight));
  GXSetTexCopyDst(kCopyWidth, U16(sCopyHeight), GX_TF_RGB565, GX_FALSE);
  GXCopyTex(sCopyBuffer, GX_FALSE);
  GXInitTexObj(&sCopyTexture, sCopyBuffer, kCopyWidth, U16(sCopyHeight), GX_TF_RGB565, GX_CLAMP,
               GX_CLAMP, GX_FALSE);
  GXPixModeSync();
  GXInvalidateTexAll();
}

// The frozen picture over the whole frame, in the menu's orthographic space of 608 x 456 units.
void drawBackground() {
  const f32 t = 228, b = -228, l = -304, r = 304;
  Mtx44 ortho;
  C_MTXOrtho(ortho, t, b, l, r, 0, 1);
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  GXSetViewport(0, 0, f32(kCopyWidth), f32(sCopyHeight), 0, 1);
  GXSetScissor(0, 0, kCopyWidth, sCopyHeight);
  GXSetColorUpdate(GX_TRUE);
  InitGX();
  GXLoadTexObj(&sCopyTexture, GX_TEXMAP0);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  GXPosition2f32(l, t);
  GXTexCoord2f32(0, 0);
  GXPosition2f32(r, t);
  GXTexCoord2f32(1, 0);
  GXPosition2f32(r, b);
  GXTexCoord2f32(1, 1);
  GXPosition2f32(l, b);
  GXTexCoord2f32(0, 1);
  GXEnd();
}

}  // namespace

void homemenuSetSoundHooks(const HomeMenuSoundHooks* hooks) {
  sSoundHooks = hooks ? *hooks : HomeMenuSoundHooks{};
}

bool homemenuReady() { return sReady; }

const char* homemenuLayoutFile(S32 language, S32* menuLanguage) {
  const bool known = language >= 0 && language <= 6;
  *menuLanguage = known ? language : 0;
  return kLayoutFiles[known ? language : 0];
}

bool homemenuProbeFeeds(S32 probe) {
  return probe == 0 || probe == -2 || probe == -3 || probe == -4 || probe == -7;
}

S32 SoundCallback(S32 event, S32 id) {
  OSReport("SoundCallback: %d, %d\n", event, id);
  return 0;
}

void soundFadeTo(U16 volume) {
  S32 current = AXGetMasterVolume();
  const S32 step = (S32(volume) - current) / 15;  // C++ division truncates toward zero
  for (int i = 0; i < 15; i++) {
    VIWaitForRetrace();
    current += step;
    current = current < 0 ? 0 : current > 32768 ? 32768 : current;
    AXSetMasterVolume(U16(current));
  }
  AXSetMasterVolume(volume);
}

void homemenuInputUpdate(HBMControllerData* feed) {
  for (s32 chan = 0; chan < 4; chan++) {
    HBMKPadData& d = feed->wiiCon[chan];
    u32 type = WPAD_DEV_NONE;
    const s32 probe = WPADProbe(chan, &type);
    d.use_devtype = probe == WPAD_ERR_NO_CONTROLLER ? 255 : type;
    const s32 got = KPADRead(chan, sSamples[chan], KPAD_MAX_READ_BUFS);
    // A read without a sample leaves the buffer's old sample: feed the remote as absent then.
    if (got > 0 && homemenuProbeFeeds(probe)) {
      KPADStatus& s = sSamples[chan][0];
      memset(s.ex_status.raw, 0, 80);
      d.kpad = &s;
      d.pos_x = s.pos.x;
      d.pos_y = s.pos.y;
    } else {
      d.kpad = nullptr;
      d.pos_x = d.pos_y = 0.0f;
    }
  }
}

void homemenuInit() {
  if (sReady)
    return;
  S32 language = 0;
  const char* layout = homemenuLayoutFile(g_wiiLanguage, &language);
  HBMDataInfo info = {};
  U32 iconBytes = 0;
  info.layoutBuf = loadFile(layout, &info.layoutSize);
  info.spkSeBuf = info.layoutBuf ? loadFile("/SpeakerSe.arc", &info.spkSeSize) : nullptr;
  info.msgBuf = info.spkSeBuf ? loadFile("/home.csv", &info.msgSize) : nullptr;
  info.configBuf = info.msgBuf ? loadFile("/config.txt", &info.configBufSize) : nullptr;
  info.sound_callback = SoundCallback;
  info.backFlag = 0;
  info.cursor = 0;
  info.region = language;
  void* icon = info.configBuf ? loadFile("/homeBtnIcon.tpl", &iconBytes) : nullptr;
  bool ok = icon != nullptr;
  if (ok && !TPLBind(static_cast<TPLPalette*>(icon), iconBytes)) {
    Con::warnf("homemenuInit: /HomeButton2/homeBtnIcon.tpl refused: %s", TPLGetLastError());
    ok = false;
  }
  if (ok) {
    info.pAllocator = nullptr;
    info.messageFlag = -1;
    info.memSize = kWorkBytes;
    info.mem = _wiiAlloc(kWorkBytes, __FILE__, __LINE__);
    info.frameDelta = 1.0f;
    info.adjust_x = info.adjust_y = 1.0f;
    ok = HBMCreate(&info);
    if (!ok)
      Con::warnf("homemenuInit: %s refused: %s", fileOfMenuError(HBMGetLastError(), layout),
                 HBMGetLastError());
  }
  void* sounds = nullptr;
  U32 soundBytes = 0;
  void* soundWork = nullptr;
  if (ok) {
    sounds = loadFile("/HomeButtonSe.arc", &soundBytes);
    soundWork = sounds ? _wiiAlloc(kSoundWorkBytes, __FILE__, __LINE__) : nullptr;
    // Checked once here, so a refused archive leaves the menu unavailable like any other file.
    ok = sounds && HBMCreateSound(sounds, soundBytes, soundWork, kSoundWorkBytes);
    if (sounds && !ok)
      Con::warnf("homemenuInit: /HomeButton2/HomeButtonSe.arc refused: %s", HBMGetLastError());
    HBMDeleteSound();
  }
  if (!ok) {
    HBMDelete();
    if (icon)
      TPLUnbind(static_cast<TPLPalette*>(icon));
    for (const void* p : {info.layoutBuf, info.spkSeBuf, info.msgBuf, info.configBuf,
                          static_cast<const void*>(icon), static_cast<const void*>(info.mem),
                          static_cast<const void*>(sounds), static_cast<const void*>(soundWork)})
      freeFile(p);
    return;
  }
  sInfo = info;
  sIcon = static_cast<TPLPalette*>(icon);
  sSoundArchive = sounds;
  sSoundArchiveBytes = soundBytes;
  sSoundWork = soundWork;
  wiiglInit();
  U32 width = 0;
  wiiglGetVideoMode(&width, &sCopyHeight);
  sCopyBuffer = wiiAllocDeviceMem2(
      GXGetTexBufferSize(kCopyWidth, U16(sCopyHeight), GX_TF_RGB565, GX_FALSE, 0));
  sReady = true;
}

void homemenuStart() {
  if (!sReady)
    return;
  Con::executef(1, "onHBMOpened");
  PADControlMotor(0, PAD_MOTOR_STOP);
  for (s32 chan = 0; chan < 4; chan++) {
    sDpdEnabled[chan] = WPADIsDpdEnabled(chan);
    KPADEnableDPD(chan);
  }
  // Opened from inside a muted screen, the volumes to come back to are those the mute saved.
  if (!shellMutedVolumes(&sMaster, &sAuxA, &sAuxB, &sAuxC)) {
    sAuxA = AXGetAuxAReturnVolume();
    sAuxB = AXGetAuxBReturnVolume();
    sAuxC = AXGetAuxCReturnVolume();
    sMaster = AXGetMasterVolume();
  }
  wiiFreezeTime();

  for (;;) {
    const S32 drive = DVDGetDriveStatus();
    const char* message = wiiGetDvdMessage(drive);
    if (!message)
      break;
    volumeSoundOff();
    wiiErrorMsg(message);
    if (drive != DVD_STATE_FATAL_ERROR)
      checkShutdownState();
  }
  volumeSoundOn();

  AXSetAuxAReturnVolume(0);
  AXSetAuxBReturnVolume(0);
  AXSetAuxCReturnVolume(0);
  soundFadeTo(0);
  if (sSoundHooks.pauseAll)
    sSoundHooks.pauseAll();
  wiiStopSpeakerAlarm();
  sPreviousCallback = AXRegisterCallback(emptyAudioCallback);
  AXSetMasterVolume(sMaster);

  HBMDelete();
  HBMCreate(&sInfo);
  HBMInit();
  HBMCreateSound(sSoundArchive, sSoundArchiveBytes, sSoundWork, kSoundWorkBytes);

  if (shellRenderCanvasFrame(false))
    GXDrawDone();
  framebufferCopy();

  sShutdownRequest = WII_SHUTDOWN_NONE;
  S32 selection = -1;
  for (;;) {
    homemenuInputUpdate(&sFeed);
    selection = HBMCalc(&sFeed);
    if (selection >= 0)
      break;
    HBMUpdateSound();
    VISetBlack(FALSE);
    VIFlush();
    drawBackground();
    HBMDraw();
    wiiglSwapBuffers();
    if (sShutdownRequest == WII_SHUTDOWN_NONE) {
      sShutdownRequest = checkShutdownStateHBM();
      if (sShutdownRequest != WII_SHUTDOWN_NONE)
        HBMStartBlackOut();
    }
  }

  GXDrawDone();
  GXFlush();
  restorePointers();
  HBMDeleteSound();
  OSReport("Volume is %d\n", WPADGetSpeakerVolume());

  switch (selection) {
    case 1:
      wiiReturnToMenu();
    case 2:
      if (sShutdownRequest == WII_SHUTDOWN_POWER)
        wiiShutdown();
      wiiRestart(0);
    default:
      AXRegisterCallback(sPreviousCallback);
      AXSetMasterVolume(0);
      if (sSoundHooks.unpauseAll)
        sSoundHooks.unpauseAll();
      wiiglDirtyAll();
      break;
  }
  AXSetAuxAReturnVolume(sAuxA);
  AXSetAuxBReturnVolume(sAuxB);
  AXSetAuxCReturnVolume(sAuxC);
  soundFadeTo(sMaster);
  // Starting the remote library again switches every pointer on: give them their states again.
  wiiInitControllers();
  restorePointers();
  // The samples of the menu's time were the menu's: the game's next read starts from here, not
  // with a full buffer of them.
  KPADReset();
  wiiUnfreezeTime();
  Con::executef(1, "onHBMClosed");
}

ConsoleFunction(wiiHomeMenuAllowed, void, 2, 2, "(bool allowed)") {
  sHomeMenuAllowed = dAtob(argv[1]);
}

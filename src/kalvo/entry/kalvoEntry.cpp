// The console entry: the program's start-up sequence, which wires the layers together (the
// shell's services into the platform layer, the movie player in front of the DSP, the console-log
// consumer), and the CPU error handlers.
//
// Start-up order matters: each step relies on the ones before it (the movie player chains its
// audio mixing in front of the DSP's DMA callback, so it must follow AXInit; the locked cache is
// enabled before the controller ports and audio start).
#include "kalvo/entry/kalvoEntry.h"

#include "console/console.h"
#include "graphics/gFont.h"
#include "graphics/wiigl.h"
#include "kalvo/gui/thpPlayer.h"
#include "kalvo/kalvoProfiles.h"
#include "platform/gameInterface.h"
#include "platform/graphicsHooks.h"
#include "platform/memory.h"
#include "platform/wiiPlatform.h"
#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sdk/pad/pad.h"
#include "sdk/sc/sc.h"
#include "sdk/vi/vi.h"
#include "sdk/wpad/wpad.h"
#include "shell/shellServices.h"
#include "shell/wiiInput.h"

namespace {

void osError(OSError error, OSContext* context, u32 dsisr, u32 dar) {
  OSPanic(__FILE__, __LINE__, "ERROR");
}

void osMemProtectionError(OSError error, OSContext* context, u32 dsisr, u32 dar) {
  OSReport("------------------------- Context 0x%08llx -------------------------\n",
           (unsigned long long)(uintptr_t)context);
  for (int i = 0; i < 16; i++)
    OSReport("r%-2d  = 0x%08x (%14d)  r%-2d  = 0x%08x (%14d)\n", i, context->gpr[i],
             (S32)context->gpr[i], i + 16, context->gpr[i + 16], (S32)context->gpr[i + 16]);
  OSReport("LR   = 0x%08x                   CR   = 0x%08x\n", context->lr, context->cr);
  OSReport("SRR0 = 0x%08x                   SRR1 = 0x%08x\n", context->srr0, context->srr1);
  OSReport("DSISR= 0x%08x                   DAR  = 0x%08x\n", dsisr, dar);
  wiiPrintFrames();
  OSReport("\nInstruction at 0x%08x (read from SRR0) attempted to access invalid address 0x%08x "
           "(read from DAR)\n",
           context->srr0, dar);
  OSReport("last wiigl sync %d\n", GraphicsHooks::lastSyncToken());
  switch (dsisr) {
    case 1: OSReport("Cause is OS_PROTECT0_BIT\n"); break;
    case 2: OSReport("Cause is OS_PROTECT1_BIT\n"); break;
    case 4: OSReport("Cause is OS_PROTECT2_BIT\n"); break;
    case 8: OSReport("Cause is OS_PROTECT3_BIT\n"); break;
    case 16: OSReport("Cause is OS_PROTECT_ADDRERR_BIT\n"); break;
    default: OSReport("Unkown cause: %08X\n", dsisr); break;
  }
  wiiDumpHeap();
  OSPanic(__FILE__, __LINE__, "*** Halt");
}

// KALVO_CONSOLE=stderr: the print functions' lines go to the registered consumers (the debug
// output among them prints them on standard error, a warning or error with its prefix), after
// a tap installed before the start-up. A consumer that prints again is not fed its own line.
Con::PrintTap gEarlierTap = nullptr;

void logToConsumers(ConsoleLogEntry::Level level, const char* line) {
  static bool inside = false;
  if (gEarlierTap)
    gEarlierTap(level, line);
  if (inside)
    return;
  inside = true;
  for (S32 i = 0; i < Con::getConsumerCount(); i++)
    if (ConsumerCallback consumer = Con::getConsumer(i))
      consumer(level, line);
  inside = false;
}

}  // namespace

void* wpadAlloc(U32 size) { return _wiiAllocFromMem2(size, true, __FILE__, __LINE__); }

U8 wpadFree(void* p) {
  _wiiFree(p, __FILE__, __LINE__);
  return 1;
}

int wiiConsoleMain() {
  shellInstallServices();
  KalvoProfiles::installFlashHooks();
  wiiInputSetMovieStateQuery(THPPlayerGetState);
  wiiglSetMovieHooks(THPPlayerGetState, THPPlayerDrawDone);
  wiiAllocInit();
  VIInit();
  DCInvalidateRange(LCGetBase(), LC_MAX_SIZE);
  LCEnable();
  PADInit();
  AIInit(nullptr);
  AXInit();
  THPPlayerInit(1);
  OSSetErrorHandler(OS_ERROR_PROTECTION, osMemProtectionError);
  OSSetErrorHandler(OS_ERROR_DSI, osError);
  OSSetErrorHandler(OS_ERROR_ISI, osError);
  OSSetErrorHandler(OS_ERROR_ALIGNMENT, osError);
  WPADRegisterAllocator(wpadAlloc, wpadFree);
  wiiInitControllers();
  Con::addConsumer(wiiConsoleConsumer);
  if (hostSettings()->consoleToStderr) {
    gEarlierTap = Con::getPrintTap();
    Con::setPrintTap(logToConsumers);
  }
  createFontInit();
  g_wiiLanguage = SCGetLanguage();
  OSSetResetCallback(_resetButton);
  OSSetPowerCallback(_powerButton);
  homemenuInit();
  static const char* argv[] = {"PelzorEmu"};
  return Game->main(1, argv);
}

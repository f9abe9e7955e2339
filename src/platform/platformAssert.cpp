/*
 * Turns a failed check into a console line, an alert line and a shutdown. The static processAssert
 * hands the report to the one installed reporter, or prints it when there is none; a return of
 * true tells the assert site to break. While process runs, the reporter's processing flag is set,
 * so an assert raised by the reporting itself is noticed.
 */
#include "platform/platformAssert.h"

#include "platform/consoleLink.h"
#include "platform/platform.h"

PlatformAssert* PlatformAssert::platformAssert = nullptr;

namespace {
const char* const kTypeNames[] = {"Unknown", "Fatal-ISV", "Fatal", "Warning"};
}

const char* PlatformAssert::typeName(Type type) {
  // The unsigned cast lets one compare cover both ends: -1 becomes 4294967295 and gives "Unknown".
  U32 t = U32(type);
  return t < 4 ? kTypeNames[t] : kTypeNames[0];
}

void PlatformAssert::create(PlatformAssert* handler) {
  // An installed reporter stays, and handler is then not taken over.
  if (platformAssert)
    return;
  platformAssert = handler ? handler : new (__FILE__, __LINE__) PlatformAssert;
}

void PlatformAssert::destroy() {
  // An installed handler is deleted here, so it must come from new.
  delete platformAssert;
  platformAssert = nullptr;
}

bool PlatformAssert::processingAssert() { return platformAssert && platformAssert->processing; }

bool PlatformAssert::processAssert(Type type, const char* file, U32 line, const char* message) {
  if (platformAssert)
    return platformAssert->process(type, file, line, message);
  // The line number is a U32: printed with %u on every host.
  dPrintf("\n%s: (%s @ %u) %s\n", typeName(type), file ? file : "", line, message ? message : "");
  return true;
}

void kalvoAssertFailed(const char* file, U32 line, const char* message) {
  PlatformAssert::processAssert(PlatformAssert::FatalISV, file, line, message);
  // A reporter that returns (none installed, or a test's) still stops here.
  Platform::debugBreak();
  __builtin_trap();
}

bool PlatformAssert::displayMessageBox(const char* title, const char* message, bool retry) {
  if (retry)
    return Platform::AlertRetry(title, message);
  Platform::AlertOK(title, message);
  return false;
}

bool PlatformAssert::process(Type type, const char* file, U32 line, const char* message) {
  if (processing)
    Platform::debugBreak();
  // Set before the console and alert calls below, since an assert inside them comes back to this
  // method.
  processing = true;
  if (!file)
    file = "";
  if (!message)
    message = "";

  // The line number is a U32: printed with %u on every host.
  if (Con::isActive()) {
    if (type == Warning)
      Con::warnf(ConsoleLogEntry::Assert, "%s: (%s @ %u) %s", typeName(type), file, line, message);
    else
      Con::errorf(ConsoleLogEntry::Assert, "%s: (%s @ %u) %s", typeName(type), file, line, message);
  }

  if (type != Warning) {
    if (Con::getBoolVariable("$FP::DisableAsserts", false))
      Platform::forceShutdown(1);
    char title[2048];
    dSprintf(title, sizeof(title), "%s: (%s @ %u)", typeName(type), file, line);
    // Fatal asks with retry, gets true and breaks first; FatalISV gets false and goes straight to
    // the shutdown.
    if (displayMessageBox(title, message, type == Fatal))
      Platform::debugBreak();
    Platform::forceShutdown(1);
  }
  // A Warning skips the block above and gets here, ready for the next report.
  processing = false;
  return true;
}

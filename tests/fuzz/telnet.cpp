// Bytes from the network into the telnet console and the debugger, through the loopback double
// of the Net functions. The first byte selects: even, a telnet client (the rest in packets whose
// sizes the input's 0xFF bytes mark); odd, a debugger connection past the password (the rest as
// received bytes, then a script with a loop is run, so breakpoints and stepping the input set up
// are hit; the peer has closed by then, so a pause ends). Oracles: the console's line never
// exceeds 511 bytes, and after the debugger's peer closed no breakpoint is left and nothing is
// paused.
#include <string>

#include "console/telnetConsole.h"
#include "console/telnetDebugger.h"
#include "fuzzHarness.h"
#include "../src/console/telnet/netLoopback.h"

namespace {

const U16 kPort = 4000;

const char kScript[] =
    "function fuzzLoop(%n)\n"
    "{\n"
    "   for (%i = 0; %i < %n; %i++)\n"
    "      $fuzzHits = $fuzzHits + 1;\n"
    "   return %i;\n"
    "}\n";

void telnetClient(const uint8_t* data, size_t size) {
  TelnetConsole::create();
  TelConsole->setTelnetParameters(kPort, "full", "watch", (size & 1) != 0);
  LoopPeer peer(kPort);
  size_t at = 0;
  while (at <= size) {
    size_t end = at;
    while (end < size && data[end] != 0xFF)
      end++;
    peer.send(std::string(reinterpret_cast<const char*>(data + at), end - at));
    TelConsole->process();
    for (auto* c = TelConsole->getClients(); c; c = c->next)
      if (c->lineLength < 0 || c->lineLength > 511)
        abort();
    at = end + 1;
  }
  peer.take();
  TelnetConsole::destroy();
}

void debuggerConnection(const uint8_t* data, size_t size) {
  TelnetDebugger::create();
  Con::evaluate(kScript, false, "fuzz/loop.cs");
  TelDebugger->setDebugParameters(kPort, "pw", false);
  LoopPeer peer(kPort);
  peer.send("pw\n");
  peer.send(std::string(reinterpret_cast<const char*>(data), size));
  Interp::setRunBudget(fuzz::kRunBudget);
  TelDebugger->process();
  peer.close();
  Con::evaluate("fuzzLoop(3);");
  TelDebugger->process();
  Interp::setRunBudget(0);
  if (TelDebugger->getBreakpoints() || TelDebugger->isPaused() || TelDebugger->isConnected())
    abort();
  TelnetDebugger::destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size == 0)
    return 0;
  NetLoopback::install();
  if (data[0] % 2 == 0)
    telnetClient(data + 1, size - 1);
  else
    debuggerConnection(data + 1, size - 1);
  NetLoopback::remove();
  return 0;
}

// A test-only program: the real program with its print tap (as kalvo_traced) and one more script
// function, recordDemoToHost(connection, hostPath), which records the connection's demo into a
// file of the host (the console itself cannot write files). It registers no class, so its demos
// carry the same class ids as the shipped program's and play in it.
#include <stdio.h>

#include "console/console.h"
#include "core/stream.h"
#include "kalvo/entry/kalvoEntry.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "shell/demoGame.h"

namespace {

class HostFileStream : public Stream {
public:
  explicit HostFileStream(FILE* file) : mFile(file) { setStatus(Ok); }
  ~HostFileStream() override { fclose(mFile); }
  bool _read(U32, void*) override { return false; }
  bool _write(U32 size, const void* data) override {
    return fwrite(data, 1, size, mFile) == size;
  }
  bool hasCapability(Capability c) const override { return c == WriteCapability; }
  U32 getPosition() const override { return U32(ftell(mFile)); }
  bool setPosition(U32) override { return false; }
  U32 getStreamSize() override { return getPosition(); }

private:
  FILE* mFile;
};

// Reaches the connection layer's protected recording start through a member pointer.
struct RecordAccess : NetConnection {
  static bool begin(NetConnection* c, Stream* s) { return (c->*(&RecordAccess::beginDemoRecord))(s); }
};

}  // namespace

ConsoleFunction(recordDemoToHost, bool, 3, 3, "(connection, hostPath)") {
  NetConnection* c = dynamic_cast<NetConnection*>(Sim::findObject(argv[1]));
  FILE* file = c ? fopen(argv[2], "wb") : nullptr;
  return file && RecordAccess::begin(c, new HostFileStream(file));
}

static DemoGame sGame;

int main() {
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) {
    printf("%s\n", line);
    fflush(stdout);
  });
  return wiiConsoleMain();
}

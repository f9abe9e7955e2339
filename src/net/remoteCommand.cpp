// Remote commands ("commandToServer", "commandToClient") and the tagged-string functions.
//
// Wire form of a command: the argument count (command included, 1..20) in 5 bits, then every
// argument through the connection's packString. Tagged arguments travel as the sender's string
// table index and are expanded on arrival, each with the arguments after it.
#include "console/console.h"
#include "net/netConnection.h"
#include "net/netInterface.h"
#include "platform/platform.h"

namespace {

char* gMasterAddress = nullptr;

constexpr S32 kMaxArgs = NetConnection::MaxRemoteArgs;

bool isTag(const char* text) { return text && text[0] == 1; }

}  // namespace

class RemoteCommandEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  RemoteCommandEvent() = default;
  RemoteCommandEvent(S32 argc, const char** argv, NetConnection* connection) {
    mArgCount = argc < kMaxArgs ? argc : kMaxArgs;
    for (S32 i = 0; i < mArgCount; i++) {
      if (isTag(argv[i])) {
        mArgTags[i + 1] = StringHandle(U32(dAtoi(argv[i] + 1)));
        char text[16];
        dSprintf(text, sizeof(text), "\x01%u", connection->getNetSendId(mArgTags[i + 1]));
        mArgs[i + 1] = dStrdup(text);
      } else {
        mArgs[i + 1] = dStrdup(argv[i]);
      }
    }
  }
  ~RemoteCommandEvent() override {
    for (S32 i = 1; i <= kMaxArgs; i++)
      if (mArgs[i])
        dFree(mArgs[i]);
  }
  DECLARE_CONOBJECT(RemoteCommandEvent);

  void pack(NetConnection* connection, BitStream* stream) override {
    stream->writeInt(mArgCount, 5);
    for (S32 i = 0; i < mArgCount; i++)
      connection->packString(stream, mArgs[i + 1]);
  }

  void unpack(NetConnection* connection, BitStream* stream) override {
    mArgCount = stream->readInt(5);
    // A sender never sends an empty command or more than 20 arguments.
    if (mArgCount < 1 || mArgCount > kMaxArgs) {
      mArgCount = 0;
      NetConnection::setLastError("Invalid packet.");
      return;
    }
    for (S32 i = 0; i < mArgCount; i++) {
      connection->unpackString(stream, mBuf);
      mArgs[i + 1] = dStrdup(mBuf);
    }
    if (!isTag(mArgs[1]))
      NetConnection::setLastError("Invalid packet.");
  }

  void process(NetConnection* connection) override {
    // Expand from the last argument to the first, so a tag's parameters are expanded already.
    for (S32 i = mArgCount - 1; i >= 0; i--) {
      char* arg = mArgs[i + 1];
      if (!isTag(arg))
        continue;
      // An index outside the peer's table expands as an unknown string.
      const S32 index = dAtoi(arg + 1);
      StringHandle local = index >= 0 && index < S32(ConnectionStringTable::EntryCount)
                               ? connection->translateRemoteStringId(U32(index))
                               : StringHandle();
      if (gNetStringTable)
        gNetStringTable->expandString(local.getIndex(), mBuf, sizeof(mBuf), U32(mArgCount - 1 - i),
                                      const_cast<const char**>(mArgs + i + 2));
      else
        dSprintf(mBuf, sizeof(mBuf), "\x01%u <NULL>", local.getIndex());
      dFree(arg);
      mArgs[i + 1] = dStrdup(mBuf);
    }
    const char* name = dStrchr(mArgs[1], ' ');
    name = name ? name + 1 : "";
    char* saved = mArgs[1];
    const char* argv[kMaxArgs + 2];
    S32 argc;
    if (connection->isConnectionToServer()) {
      dSprintf(mBuf, sizeof(mBuf), "clientCmd%s", name);
      argv[0] = mBuf;
      for (S32 i = 1; i < mArgCount; i++)
        argv[i] = mArgs[i + 1];
      argc = mArgCount;
    } else {
      dSprintf(mBuf, sizeof(mBuf), "serverCmd%s", name);
      static char sId[16];
      dSprintf(sId, sizeof(sId), "%u", connection->getId());
      argv[0] = mBuf;
      argv[1] = sId;
      for (S32 i = 1; i < mArgCount; i++)
        argv[i + 1] = mArgs[i + 1];
      argc = mArgCount + 1;
    }
    Con::execute(argc, argv);
    mArgs[1] = saved;
  }

  static char mBuf[1024];

private:
  S32 mArgCount = 0;
  char* mArgs[kMaxArgs + 1] = {};
  StringHandle mArgTags[kMaxArgs + 1];
};

char RemoteCommandEvent::mBuf[1024];

IMPLEMENT_CO_NETEVENT_V1(RemoteCommandEvent);

void sendRemoteCommand(NetConnection* connection, S32 argc, const char** argv) {
  if (!isTag(argv[0])) {
    Con::errorf(ConsoleLogEntry::Script, "Remote Command Error - command must be a tag.");
    return;
  }
  while (argc > 0 && !argv[argc - 1][0])
    argc--;
  for (S32 i = 0; i < argc; i++)
    connection->validateSendString(argv[i]);
  connection->postNetEvent(new RemoteCommandEvent(argc, argv, connection));
}

void netInit() { Con::addVariable("MasterServerAddress", TypeString, &gMasterAddress); }

ConsoleFunction(commandToServer, void, 2, 21, "") {
  if (NetConnection* conn = NetConnection::getConnectionToServer())
    sendRemoteCommand(conn, argc - 1, argv + 1);
}

ConsoleFunction(commandToClient, void, 3, 22, "") {
  NetConnection* conn = dynamic_cast<NetConnection*>(Sim::findObject(argv[1]));
  if (conn)
    sendRemoteCommand(conn, argc - 2, argv + 2);
}

namespace {
// The id of a tag form ("\x01" and digits) or of a bare id.
U32 tagId(const char* text) { return U32(dAtoi(text[0] == 1 ? text + 1 : text)); }
}  // namespace

ConsoleFunction(addTaggedString, const char*, 2, 2, "") {
  NetStringTable::create();
  const U32 id = gNetStringTable->addString(argv[1]);
  gNetStringTable->incStringRefScript(id);
  gNetStringTable->removeString(id, false);  // the script reference replaces addString's one
  char* ret = Con::getReturnBuffer(16);
  dSprintf(ret, 16, "\x01%u", id);
  return ret;
}

ConsoleFunction(removeTaggedString, void, 2, 2, "") {
  if (gNetStringTable && argv[1][0])
    gNetStringTable->removeString(U32(dAtoi(argv[1] + 1)), true);
}

ConsoleFunction(getTaggedString, const char*, 2, 2, "") {
  return gNetStringTable ? gNetStringTable->lookupString(tagId(argv[1])) : nullptr;
}

ConsoleFunction(buildTaggedString, const char*, 2, 11, "") {
  const char* format = gNetStringTable ? gNetStringTable->lookupString(tagId(argv[1])) : nullptr;
  char* ret = Con::getReturnBuffer(512);
  ret[0] = 0;
  if (!format)
    return ret;
  U32 pos = 0;
  const U32 limit = 511;
  for (const char* f = format; *f && pos < limit;) {
    if (f[0] == '%' && f[1] >= '1' && f[1] <= '9') {
      const S32 arg = f[1] - '0';
      if (arg + 1 >= argc)
        break;  // not given: the result ends here
      const char* a = argv[arg + 1];
      const U32 len = dStrlen(a);
      if (pos + len > limit)
        break;  // does not fit: the result ends here
      dMemcpy(ret + pos, a, len);
      pos += len;
      f += 2;
      continue;
    }
    ret[pos++] = *f++;
  }
  ret[pos] = 0;
  return ret;
}

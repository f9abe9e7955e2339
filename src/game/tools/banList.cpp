// The ban list (banList.h) and its "BanList::" script functions.
#include "game/tools/banList.h"

#include "console/compiler.h"
#include "console/console.h"
#include "core/resManager.h"
#include "platform/fileStream.h"
#include "platform/platform.h"

// Holds bans in one global list keyed by client id, which the script functions at the end change,
// query and export. Both ways of adding end in addBan, so the list stores absolute end times and
// at most one entry per id. No timer removes old bans: an expired entry stays, and is exported,
// until an isBanned call walks over it.
IMPLEMENT_CONOBJECT(BanList);

BanList gBanList;

namespace {
BanList::ExportTap sExportTap = nullptr;

S32 now() { return S32(Platform::getTime()); }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
}  // namespace

BanList::~BanList() = default;

void BanList::setExportTap(ExportTap tap) { sExportTap = tap; }

void BanList::addBan(S32 uniqueId, const char* transportAddress, S32 banTime) {
  // An end already past is refused before the search, so it neither adds an entry nor shortens a
  // ban the id already has.
  if (banTime != 0 && banTime < now())
    return;
  // A repeated id takes the new end, even an earlier one, and keeps its first address. removeBan
  // stops at its first match and relies on ids not repeating.
  for (BanInfo& b : mList)
    if (b.uniqueId == uniqueId) {
      b.bannedUntil = banTime;
      return;
    }
  BanInfo b;
  b.uniqueId = uniqueId;
  b.bannedUntil = banTime;
  dSprintf(b.transportAddress, sizeof(b.transportAddress), "%s", transportAddress);
  if (!dStrnicmp(transportAddress, "ip:", 3)) {
    // The search starts behind "ip:" so that the prefix's own colon is not taken for the port's.
    // For "ip:host:99" the colon is at 7 and keep is 8, which gives "ip:host:*".
    if (const char* colon = dStrchr(transportAddress + 3, ':')) {
      // Host and ":" kept, the port replaced by "*"; an overlong host is cut so that ":*" and the
      // terminator still fit the field.
      U32 keep = U32(colon - transportAddress) + 1;
      if (keep > MaxAddressSize - 2)
        keep = MaxAddressSize - 2;
      b.transportAddress[keep - 1] = ':';
      b.transportAddress[keep] = '*';
      b.transportAddress[keep + 1] = 0;
    }
  }
  mList.push_back(b);
}

void BanList::addBanRelative(S32 uniqueId, const char* transportAddress, S32 banLength) {
  // At time 1000 a length of 60 stores 1060.
  addBan(uniqueId, transportAddress, banLength == -1 ? 0 : now() + banLength);
}

void BanList::removeBan(S32 uniqueId, const char*) {
  for (U32 i = 0; i < mList.size(); i++)
    if (mList[i].uniqueId == uniqueId) {
      mList.erase(i);
      return;
    }
}

bool BanList::isBanned(S32 uniqueId, const char*) {
  const S32 time = now();
  for (U32 i = 0; i < mList.size();) {
    // The comparison is strict, so a ban still holds during its last second. After an erase the
    // index stays, because another entry now stands there. The walk ends at a match, leaving
    // expired entries behind it for a later call.
    if (mList[i].bannedUntil != 0 && mList[i].bannedUntil < time) {
      mList.erase(i);
      continue;
    }
    if (mList[i].uniqueId == uniqueId)
      return true;
    i++;
  }
  return false;
}

bool BanList::isTAEq(const char* bannedTA, const char* TA) const {
  for (U32 i = 0;; i++) {
    const char a = bannedTA[i];
    const char b = TA[i];
    // The wildcard is tested before the characters are compared, so it accepts whatever remains of
    // the other address.
    if (a == '*')
      return true;
    // A banned address without a port matches any port: "ip:host" accepts "IP:host:99".
    if (a == 0 && b == ':')
      return true;
    if (lowerAscii(a) != lowerAscii(b))
      return false;
    if (a == 0)
      return true;
  }
}

void BanList::exportToFile(const char* name) {
  char path[1024];
  Con::expandScriptFilename(path, sizeof(path), name);
  Vector<char> text;
  // The escaped address needs up to 4 bytes a character: 127 * 4 + 1 bytes at most.
  char escaped[MaxAddressSize * 4 + 1];
  char line[1024];
  for (const BanInfo& b : mList) {
    expandEscape(escaped, b.transportAddress);
    const S32 n = dSprintf(line, sizeof(line), "BanList::addAbsolute(%d, \"%s\", %d);\r\n",
                           b.uniqueId, escaped, b.bannedUntil);
    // Bounded by the buffer as well as by the returned count, so a larger count cannot read past
    // the line.
    for (S32 i = 0; i < n && i < S32(sizeof(line)) - 1; i++)
      text.push_back(line[i]);
  }
  if (sExportTap) {
    // The tap gets terminated text whose size leaves out the terminator; an empty list gives an
    // empty string and size 0.
    text.push_back(0);
    sExportTap(path, text.address(), text.size() - 1);
    return;
  }
  FileStream stream;
  if (!ResourceManager || !ResourceManager->openFileForWrite(stream, path))
    return;
  if (text.size())
    stream.write(text.size(), text.address());
  stream.close();
}

// ---- Script functions --------------------------------------------------------------------------

namespace {

void banAdd(SimObject*, S32, const char** argv) {
  gBanList.addBanRelative(dAtoi(argv[1]), argv[2], dAtoi(argv[3]));
}
void banAddAbsolute(SimObject*, S32, const char** argv) {
  gBanList.addBan(dAtoi(argv[1]), argv[2], dAtoi(argv[3]));
}
void banRemove(SimObject*, S32, const char** argv) { gBanList.removeBan(dAtoi(argv[1]), nullptr); }
bool banIsBanned(SimObject*, S32, const char** argv) {
  return gBanList.isBanned(dAtoi(argv[1]), nullptr);
}
void banExport(SimObject*, S32, const char** argv) { gBanList.exportToFile(argv[1]); }

// The counts include the function's name in argv[0], so 4 means an id, an address and a length.
ConsoleConstructor sBanAdd("BanList", "add", banAdd, "", 4, 4);
ConsoleConstructor sBanAddAbsolute("BanList", "addAbsolute", banAddAbsolute, "", 4, 4);
// The client id, and optionally the transport address (which decides nothing): the native
// operations take both, and a call with the id alone must not fail on its argument count.
ConsoleConstructor sBanRemove("BanList", "removeBan", banRemove, "", 2, 3);
ConsoleConstructor sBanIsBanned("BanList", "isBanned", banIsBanned, "", 2, 3);
ConsoleConstructor sBanExport("BanList", "export", banExport, "", 2, 2);

}  // namespace

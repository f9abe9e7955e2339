// BanList: the server administration's list of banned clients.
//
// Each entry names a client by its id and its transport address and holds the end of the ban in
// seconds of `Platform::getTime` (0: no end). Only the client id decides whether a client is
// banned; the address is kept (with the port of an "ip:" address replaced by "*") for the export
// and for `isTAEq`. Expired entries are dropped by `isBanned` on its way through the list.
//
// The export writes one script line per entry, "BanList::addAbsolute(<id>, \"<address>\",
// <until>);" ended by CR LF, the address in the script's string escapes, so running the file
// re-adds exactly the stored bans and nothing else. On this console files cannot be opened for
// writing, so the export writes nothing and reports nothing.
//
// One list, `gBanList`, a static object not registered with the sim; the class is creatable so
// that the "BanList::" script functions have their namespace. Main thread only.
#ifndef KALVO_GAME_TOOLS_BANLIST_H
#define KALVO_GAME_TOOLS_BANLIST_H

#include "console/simBase.h"
#include "core/tVector.h"

class BanList : public SimObject {
  typedef SimObject Parent;

public:
  enum : U32 { MaxAddressSize = 128 };  // bytes, terminator and port wildcard included

  struct BanInfo {
    S32 uniqueId;
    char transportAddress[MaxAddressSize];
    S32 bannedUntil;
  };

  BanList() = default;
  DECLARE_CONOBJECT(BanList);
  ~BanList() override;

  void addBan(S32 uniqueId, const char* transportAddress, S32 banTime);
  // banLength -1: no end; otherwise from now.
  void addBanRelative(S32 uniqueId, const char* transportAddress, S32 banLength);
  void removeBan(S32 uniqueId, const char* transportAddress);
  bool isBanned(S32 uniqueId, const char* transportAddress);
  bool isTAEq(const char* bannedTA, const char* TA) const;
  void exportToFile(const char* name);

  const Vector<BanInfo>& getList() const { return mList; }
  void clear() { mList.clear(); }

  // Tests: receives the export's path and text in place of the file (null: the file).
  typedef void (*ExportTap)(const char* path, const char* text, U32 size);
  static void setExportTap(ExportTap tap);

private:
  Vector<BanInfo> mList;
};

extern BanList gBanList;

#endif

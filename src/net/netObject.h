// Net objects: sim objects that live on the server and are mirrored on clients as ghosts.
//
// A `NetObject` keeps a 32-bit dirty mask naming the parts of its state that changed since they
// were last handed to the connections. `setMaskBits` links the object into the global dirty list
// (exactly the objects with a non-zero mask are on it); `collapseDirtyList`, run by the net
// interface once before each sending pass, ORs every mask into the ghost records that the
// connections keep for the object (netConnection.h, `GhostInfo`), so state changed several times
// between two passes is sent once, and each connection clears the bits in its own record as it
// writes them.
//
// Flags (`mNetworkFlags`): GhostFlag marks a client copy; a ghost is created with GhostFlag alone.
// GhostableFlag allows ghosting at all; ScopeAlwaysFlag with it sends the object to every
// ghosting connection regardless of scope (the ghost-always set); ScopeLocalFlag restricts it to
// connections with an in-process peer.
//
// Subclasses override packUpdate / unpackUpdate (which must read exactly what the other wrote:
// the ghost section has no lengths), getUpdatePriority and onCameraScopeQuery. Main thread only.
#ifndef KALVO_NET_NETOBJECT_H
#define KALVO_NET_NETOBJECT_H

#include "console/simBase.h"
#include "math/mPoint.h"
#include "platform/types.h"

class BitStream;
class NetConnection;
struct GhostInfo;

// A connection's view, handed to scoping and to getUpdatePriority; the values below are those the
// ghost writer starts with before the scope object fills it.
struct CameraScopeQuery {
  class NetObject* viewer = nullptr;
  Point3F position = Point3F(0, 0, 0);
  Point3F direction = Point3F(0, 1, 0);  // unit, world space
  F32 halfFov = 0.785375f;               // radians
  F32 sinHalfFov = 0.7071f;
  F32 cosHalfFov = 0.7071f;
  F32 visibleRange = 1.0f;               // world units
};

class NetObject : public SimObject {
  typedef SimObject Parent;
  friend class NetConnection;

public:
  enum NetFlags : U32 {
    GhostFlag = 0x2,
    ScopeAlwaysFlag = 0x40,
    ScopeLocalFlag = 0x80,
    GhostableFlag = 0x100,
  };

  NetObject();
  ~NetObject() override;
  DECLARE_CONOBJECT(NetObject);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;

  // Base: 0.1 x skips (the product in double precision, rounded to float).
  virtual F32 getUpdatePriority(CameraScopeQuery* query, U32 updateMask, S32 updateSkips);
  // Writes the state of the mask's bits; returns the bits left pending. Base: nothing, 0.
  virtual U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream);
  virtual void unpackUpdate(NetConnection* connection, BitStream* stream);
  // Base: every scopeable net object of the sim is put in scope; the query is left alone.
  virtual void onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query);

  // bits must not be 0.
  void setMaskBits(U32 bits);
  void clearMaskBits(U32 bits);
  static void collapseDirtyList();
  static NetObject* getDirtyList() { return mDirtyList; }

  void setScopeAlways();
  void clearScopeAlways();

  bool isGhost() const { return (mNetworkFlags & GhostFlag) != 0; }
  bool isClientObject() const { return (mNetworkFlags & GhostFlag) != 0; }
  bool isServerObject() const { return (mNetworkFlags & GhostFlag) == 0; }
  bool isScopeLocal() const { return (mNetworkFlags & ScopeLocalFlag) != 0; }
  bool isScopeable() const {
    return (mNetworkFlags & GhostableFlag) && !(mNetworkFlags & ScopeAlwaysFlag);
  }
  bool isGhostable() const { return (mNetworkFlags & GhostableFlag) != 0; }
  bool isGhostAlways() const {
    return (mNetworkFlags & (GhostableFlag | ScopeAlwaysFlag)) ==
           (GhostableFlag | ScopeAlwaysFlag);
  }
  U32 getNetFlags() const { return mNetworkFlags; }
  U32 getNetIndex() const { return mNetIndex; }
  U32 getDirtyBits() const { return mDirtyBits; }
  GhostInfo* getFirstGhostRecord() const { return mFirstGhostRecord; }
  // On a ghost made over the in-process pair: the server object it mirrors (null otherwise, and
  // once the server object is gone).
  NetObject* getServerObject() const { return mSourceObject; }

protected:
  U32 mDirtyBits = 0;
  NetObject* mPrevDirty = nullptr;
  NetObject* mNextDirty = nullptr;
  SimObjectPtr<NetObject> mSourceObject;
  U32 mNetworkFlags = 0;
  U32 mNetIndex = 0xFFFFFFFFu;
  GhostInfo* mFirstGhostRecord = nullptr;

  static NetObject* mDirtyList;

private:
  void unlinkDirty();
  // Detaches every record of the object from its connection (each becomes a kill).
  void detachAllRecords();
};

#endif

// PathManager: the tables of mission paths, indexed by path id.
//
// Two tables live from the game's start-up (`PathManager::init`) to its shut-down (`destroy`):
// gServerPathManager, filled by the mission's `Path` objects (simPath.h), and gClientPathManager,
// filled only by `PathManagerEvent`s from the server (or a demo's start block). A path is a loop
// of waypoints: position, rotation, milliseconds to the next waypoint (the last leads back to the
// first) and a smoothing type (0 linear, 1 Catmull-Rom spline, 2 eased by a sine).
//
// Networking: "transmitPaths" on a server connection sends the whole table, one guaranteed event
// per entry in index order, the first clearing the client table; afterwards every change of one
// path goes to each client connection whose paths were sent. Events and the demo block carry
// 32-bit little-endian values (floats by their bytes).
//
// Lookups are total: an id outside the table, a path without waypoints or a segment whose time to
// next is 0 give the origin and the identity rotation. A path without rotations or smoothing
// types (restored from a demo, which stores neither) is looked up as linear with identity
// rotations; any other smoothing type leaves the position as the caller passed it. Main thread
// only.
#ifndef KALVO_SCENE_PATHMANAGER_H
#define KALVO_SCENE_PATHMANAGER_H

#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "net/netConnection.h"

class BitStream;

class PathManager {
  friend class PathManagerEvent;

public:
  struct PathEntry {
    U32 totalTime = 0;
    Vector<Point3F> positions;
    Vector<QuatF> rotations;
    Vector<U32> smoothingTypes;
    Vector<U32> msToNext;
  };

  enum : U32 { NoPathId = 0xFFFFFFFFu, ReservedPaths = 1024 };

  explicit PathManager(bool isServer);
  ~PathManager();
  PathManager(const PathManager&) = delete;
  PathManager& operator=(const PathManager&) = delete;

  // Both tables, and the network layer's "transmitPaths" and demo hooks; destroy undoes it.
  static void init();
  static void destroy();

  // Appends an empty entry; its index.
  U32 allocatePathId();
  // Copies the arrays into entry id (ignored for an id outside the table), sums the total time
  // and sends the entry to the connections that have the paths.
  void updatePath(U32 id, const Vector<Point3F>& positions, const Vector<QuatF>& rotations,
                  const Vector<U32>& msToNext, const Vector<U32>& smoothingTypes);
  void transmitPath(U32 id);
  void transmitPaths(NetConnection* connection);
  void clearPaths();

  bool isValidPath(U32 id) const { return id < mPaths.size(); }
  U32 getPathCount() const { return mPaths.size(); }
  bool isServer() const { return mIsServer; }
  // 0 for an id outside the table.
  U32 getPathTotalTime(U32 id) const;
  U32 getPathNumWaypoints(U32 id) const;
  // The time at which waypoint `index` is reached.
  U32 getWaypointTime(U32 id, U32 index) const;
  // Bits that hold the total time / the waypoint count (1 for 0).
  U32 getPathTimeBits(U32 id) const;
  U32 getPathWaypointBits(U32 id) const;
  void getPathPosition(U32 id, F64 msPosition, Point3F& position, QuatF& rotation) const;
  // Null for an id outside the table.
  const PathEntry* getPath(U32 id) const { return id < mPaths.size() ? mPaths[id] : nullptr; }

  // The table in a demo's start block; true while the stream is sound.
  bool dumpState(BitStream* stream) const;
  bool readState(BitStream* stream);

private:
  Vector<PathEntry*> mPaths;
  bool mIsServer;
};

// One path sent from the server table to a client table.
class PathManagerEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  PathManagerEvent() = default;
  PathManagerEvent(U32 modifiedPath, bool clearPaths, const PathManager::PathEntry& path);
  DECLARE_CONOBJECT(PathManagerEvent);

  void pack(NetConnection* connection, BitStream* stream) override;
  void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
  // A waypoint count larger than the bits left is refused ("Invalid packet.").
  void unpack(NetConnection* connection, BitStream* stream) override;
  // Applies to gClientPathManager: clears it on the flag, then appends at the entry count or
  // overwrites an existing entry; an id beyond the count is ignored.
  void process(NetConnection* connection) override;

  U32 mModifiedPath = 0;
  bool mClearPaths = false;
  bool mValid = true;
  PathManager::PathEntry mPath;
};

extern PathManager* gClientPathManager;
extern PathManager* gServerPathManager;

#endif

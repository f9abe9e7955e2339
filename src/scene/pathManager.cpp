// The path tables, their event and demo block, and the lookups along a path (pathManager.h).
#include "scene/pathManager.h"

#include <math.h>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "math/mMathFn.h"
#include "platform/platform.h"

// Holds mission paths as tables of waypoint loops, keeps client copies in step with the server's
// and samples a path at a given millisecond. A change enters through updatePath, which stores the
// arrays, recomputes the total time and posts a PathManagerEvent; on the receiving side process
// writes the event's copy into gClientPathManager. transmitPaths sends a whole table in index
// order, and process relies on that order to grow its table. The demo hooks carry the client table
// through dumpState and readState. The hooks and tables exist between init and destroy.
PathManager* gClientPathManager = nullptr;
PathManager* gServerPathManager = nullptr;

IMPLEMENT_CO_NETEVENT_V1(PathManagerEvent);

namespace {

// Event: modified path, the clear flag, total time, waypoint count; per waypoint position (3),
// rotation (4), time to next and smoothing type, 32 bits each.
constexpr U64 kEventWaypointBits = 9 * 32;
// Demo block: per path total time and waypoint count; per waypoint position and time to next.
constexpr U64 kDemoPathBits = 2 * 32;
// Three floats and one U32 per waypoint. readState multiplies by this to judge a count, so it has
// to change together with the fields dumpState writes.
constexpr U64 kDemoWaypointBits = 4 * 32;

// Bits a stream over whole bytes has left to read.
U64 bitsLeft(BitStream* stream) {
  // Adds the unread rest of the current byte to the whole bytes. At bit position 13, 13 & 7 is 5,
  // so 3 bits remain; on a byte boundary the outer & 7 turns 8 into 0. The sum is signed so that
  // an overrun shows as negative and becomes 0.
  const S64 left = S64(stream->getReadByteSize()) * 8 + ((8 - (stream->getBitPosition() & 7)) & 7);
  return left > 0 ? U64(left) : 0;
}

// Smallest width that holds the value, at least 1: 8 needs 4 bits, 7 needs 3. The bound on bits
// keeps the shift below 32, where it would be undefined.
U32 bitsFor(U32 value) {
  U32 bits = 1;
  while (bits < 32 && (value >> bits) != 0)
    bits++;
  return bits;
}

// Used both to fill an event and to apply it, so a field added to PathEntry reaches the client
// table only if it is copied here too.
void copyEntry(PathManager::PathEntry& to, const PathManager::PathEntry& from) {
  to.totalTime = from.totalTime;
  to.positions = from.positions;
  to.rotations = from.rotations;
  to.smoothingTypes = from.smoothingTypes;
  to.msToNext = from.msToNext;
}

void transmitPathsHook(NetConnection* connection) {
  if (gServerPathManager)
    gServerPathManager->transmitPaths(connection);
}

bool dumpClientPaths(BitStream* stream) {
  if (!gClientPathManager) {
    // A path count of 0 is what readState takes as an empty table, so the block stays readable
    // without a client table.
    stream->write(U32(0));
    return !stream->getError();
  }
  return gClientPathManager->dumpState(stream);
}

bool readClientPaths(BitStream* stream) {
  return gClientPathManager && gClientPathManager->readState(stream);
}

const NetConnection::DemoPathHooks kDemoPathHooks = {dumpClientPaths, readClientPaths};

}  // namespace

// ---- Tables ----------------------------------------------------------------------------------

PathManager::PathManager(bool isServer) : mIsServer(isServer) { mPaths.reserve(ReservedPaths); }

PathManager::~PathManager() { clearPaths(); }

void PathManager::init() {
  gClientPathManager = new PathManager(false);
  gServerPathManager = new PathManager(true);
  NetConnection::setTransmitPathsHook(transmitPathsHook);
  NetConnection::setDemoPathHooks(&kDemoPathHooks);
}

// The hooks go first, so the network layer cannot call into a table that is being deleted. The
// globals are reset because the hooks, process and the script function test them for null.
void PathManager::destroy() {
  NetConnection::setTransmitPathsHook(nullptr);
  NetConnection::setDemoPathHooks(nullptr);
  delete gClientPathManager;
  gClientPathManager = nullptr;
  delete gServerPathManager;
  gServerPathManager = nullptr;
}

// The id is the index. Entries are not removed singly, so an id holds until clearPaths, after
// which numbering starts again at 0. Each entry has its own allocation, so a pointer from getPath
// survives growth of the vector, but not a clear.
U32 PathManager::allocatePathId() {
  mPaths.push_back(new PathEntry);
  return mPaths.size() - 1;
}

void PathManager::clearPaths() {
  for (PathEntry* entry : mPaths)
    delete entry;
  mPaths.clear();
}

void PathManager::updatePath(U32 id, const Vector<Point3F>& positions,
                             const Vector<QuatF>& rotations, const Vector<U32>& msToNext,
                             const Vector<U32>& smoothingTypes) {
  if (id >= mPaths.size())
    return;
  PathEntry& entry = *mPaths[id];
  entry.positions = positions;
  entry.rotations = rotations;
  entry.msToNext = msToNext;
  entry.smoothingTypes = smoothingTypes;
  // Rebuilt from zero on each update and including the leg back to the first waypoint: times of
  // 1000, 500 and 1500 give 3000.
  entry.totalTime = 0;
  for (U32 ms : msToNext)
    entry.totalTime += ms;
  // Sent last, because the event copies the entry as it stands at this moment.
  transmitPath(id);
}

void PathManager::transmitPath(U32 id) {
  if (id >= mPaths.size() || !Sim::gClientGroup)
    return;
  // Connections whose paths were not yet sent are passed over; they get the current state with the
  // whole table from transmitPaths. The clear flag is false here, so the client's other paths
  // stay.
  for (SimObject* member : *Sim::gClientGroup) {
    NetConnection* connection = dynamic_cast<NetConnection*>(member);
    if (connection && connection->getMissionPathsSent())
      connection->postNetEvent(new PathManagerEvent(id, false, *mPaths[id]));
  }
}

void PathManager::transmitPaths(NetConnection* connection) {
  if (!connection)
    return;
  // Ascending order matters: the receiver appends an entry only when its id equals the current
  // count. An empty table posts nothing, and so no clear either.
  for (U32 i = 0; i < mPaths.size(); i++)
    connection->postNetEvent(new PathManagerEvent(i, i == 0, *mPaths[i]));
}

// ---- Lookups ---------------------------------------------------------------------------------

U32 PathManager::getPathTotalTime(U32 id) const {
  return id < mPaths.size() ? mPaths[id]->totalTime : 0;
}

U32 PathManager::getPathNumWaypoints(U32 id) const {
  return id < mPaths.size() ? mPaths[id]->positions.size() : 0;
}

// Sums the legs before the waypoint: with times 1000, 500 and 1500, index 2 gives 1500. An index
// past the end gives the whole sum.
U32 PathManager::getWaypointTime(U32 id, U32 index) const {
  if (id >= mPaths.size())
    return 0;
  const Vector<U32>& times = mPaths[id]->msToNext;
  U32 sum = 0;
  for (U32 i = 0; i < index && i < times.size(); i++)
    sum += times[i];
  return sum;
}

U32 PathManager::getPathTimeBits(U32 id) const { return bitsFor(getPathTotalTime(id)); }

U32 PathManager::getPathWaypointBits(U32 id) const { return bitsFor(getPathNumWaypoints(id)); }

void PathManager::getPathPosition(U32 id, F64 msPosition, Point3F& position,
                                  QuatF& rotation) const {
  // Requiring a time for each waypoint makes msToNext[i] valid for the indices used below.
  if (id >= mPaths.size() || mPaths[id]->positions.empty() ||
      mPaths[id]->msToNext.size() < mPaths[id]->positions.size()) {
    position.set(0, 0, 0);
    rotation.identity();
    return;
  }
  const PathEntry& entry = *mPaths[id];
  const U32 count = entry.positions.size();

  F64 remaining = msPosition > F64(entry.totalTime) ? F64(entry.totalTime) : msPosition;
  U32 i = 0;
  // The comparison is strict, so a time exactly on a waypoint stays on the leg that ends there,
  // with t at 1. With times 1000, 500 and 1500, position 1200 leaves 200 on leg 1 and t is 0.4.
  // The bound on i keeps the last leg from being passed.
  while (i + 1 < count && remaining > F64(entry.msToNext[i])) {
    remaining -= F64(entry.msToNext[i]);
    i++;
  }
  if (entry.msToNext[i] == 0) {
    position.set(0, 0, 0);
    rotation.identity();
    return;
  }
  F64 t = remaining / F64(F32(entry.msToNext[i]));
  // The last waypoint leads back to the first: with 3 waypoints, leg 2 runs from 2 to 0.
  const U32 next = (i + 1) % count;
  const U32 type = i < entry.smoothingTypes.size() ? entry.smoothingTypes[i] : 0;
  const Point3F& p0 = entry.positions[i];
  const Point3F& p1 = entry.positions[next];
  switch (type) {
    case 2:
      // Eases both ends while keeping 0, 0.5 and 1 in place; 0.25 becomes about 0.146. The changed
      // t also drives the rotation below.
      t = 0.5 + 0.5 * sin(M_PI * t - M_PI / 2);
      [[fallthrough]];
    case 0:
      position.x = F32(p0.x * (1 - t) + p1.x * t);
      position.y = F32(p0.y * (1 - t) + p1.y * t);
      position.z = F32(p0.z * (1 - t) + p1.z * t);
      break;
    case 1: {
      // The spline's outer control points wrap round the loop as well: with 4 waypoints, leg 0
      // uses 3 and 2, and leg 3 uses 2 and 1.
      const Point3F& before = entry.positions[i == 0 ? count - 1 : i - 1];
      const Point3F& after = entry.positions[next + 1 >= count ? 0 : next + 1];
      const F32 ft = F32(t);
      position.x = m_catmullrom(ft, before.x, p0.x, p1.x, after.x);
      position.y = m_catmullrom(ft, before.y, p0.y, p1.y, after.y);
      position.z = m_catmullrom(ft, before.z, p0.z, p1.z, after.z);
      break;
    }
    default:
      break;
  }
  // Rotations are used only when there is one per waypoint; the rotation is set even for a
  // smoothing type that leaves the position alone.
  if (entry.rotations.size() >= count)
    rotation.interpolate(entry.rotations[i], entry.rotations[next], F32(t));
  else
    rotation.identity();
}

// ---- Demo block --------------------------------------------------------------------------------

bool PathManager::dumpState(BitStream* stream) const {
  stream->write(mPaths.size());
  for (const PathEntry* entry : mPaths) {
    const U32 count = entry->positions.size();
    stream->write(entry->totalTime);
    stream->write(count);
    for (U32 i = 0; i < count; i++) {
      stream->write(entry->positions[i].x);
      stream->write(entry->positions[i].y);
      stream->write(entry->positions[i].z);
      // A missing time is written as 0, so each waypoint takes the same number of bits.
      stream->write(i < entry->msToNext.size() ? entry->msToNext[i] : 0u);
    }
  }
  return !stream->getError();
}

bool PathManager::readState(BitStream* stream) {
  // The old table goes first, so a refused block leaves an empty table, not the previous one.
  clearPaths();
  U32 paths = 0;
  stream->read(&paths);
  // The count is checked before anything is allocated from it. The product is 64-bit because 2^26
  // paths times 64 bits would wrap to 0 in 32 bits.
  if (stream->getError() || U64(paths) * kDemoPathBits > bitsLeft(stream))
    return false;
  for (U32 p = 0; p < paths; p++) {
    PathEntry* entry = new PathEntry;
    // Appended before it is filled, so that clearPaths frees it too if the reads fail.
    mPaths.push_back(entry);
    U32 count = 0;
    stream->read(&entry->totalTime);
    stream->read(&count);
    if (stream->getError() || U64(count) * kDemoWaypointBits > bitsLeft(stream)) {
      clearPaths();
      return false;
    }
    entry->positions.setSize(count);
    entry->msToNext.setSize(count);
    for (U32 i = 0; i < count; i++) {
      stream->read(&entry->positions[i].x);
      stream->read(&entry->positions[i].y);
      stream->read(&entry->positions[i].z);
      stream->read(&entry->msToNext[i]);
    }
  }
  if (stream->getError()) {
    clearPaths();
    return false;
  }
  return true;
}

// ---- The event ---------------------------------------------------------------------------------

PathManagerEvent::PathManagerEvent(U32 modifiedPath, bool clearPaths,
                                   const PathManager::PathEntry& path)
    : mModifiedPath(modifiedPath), mClearPaths(clearPaths) {
  // The event owns a copy, so later changes or a clear of the table do not touch it while it waits
  // to be sent.
  copyEntry(mPath, path);
}

void PathManagerEvent::pack(NetConnection*, BitStream* stream) {
  const U32 count = mPath.positions.size();
  stream->write(mModifiedPath);
  stream->writeFlag(mClearPaths);
  stream->write(mPath.totalTime);
  stream->write(count);
  for (U32 i = 0; i < count; i++) {
    const Point3F& p = mPath.positions[i];
    // A missing rotation goes out as the identity, which keeps the fixed nine values per waypoint
    // that unpack counts on.
    const QuatF q = i < mPath.rotations.size() ? mPath.rotations[i] : QuatF(0, 0, 0, 1);
    stream->write(p.x);
    stream->write(p.y);
    stream->write(p.z);
    stream->write(q.x);
    stream->write(q.y);
    stream->write(q.z);
    stream->write(q.w);
    stream->write(i < mPath.msToNext.size() ? mPath.msToNext[i] : 0u);
    stream->write(i < mPath.smoothingTypes.size() ? mPath.smoothingTypes[i] : 0u);
  }
}

void PathManagerEvent::unpack(NetConnection*, BitStream* stream) {
  U32 count = 0;
  stream->read(&mModifiedPath);
  mClearPaths = stream->readFlag();
  stream->read(&mPath.totalTime);
  stream->read(&count);
  // Tested before the arrays are sized, so a count cannot ask for more memory than the packet
  // could fill: 3 waypoints need 864 bits. Clearing mValid makes process ignore the event.
  if (stream->getError() || U64(count) * kEventWaypointBits > bitsLeft(stream)) {
    mValid = false;
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  mPath.positions.setSize(count);
  mPath.rotations.setSize(count);
  mPath.msToNext.setSize(count);
  mPath.smoothingTypes.setSize(count);
  for (U32 i = 0; i < count; i++) {
    Point3F& p = mPath.positions[i];
    QuatF& q = mPath.rotations[i];
    stream->read(&p.x);
    stream->read(&p.y);
    stream->read(&p.z);
    stream->read(&q.x);
    stream->read(&q.y);
    stream->read(&q.z);
    stream->read(&q.w);
    stream->read(&mPath.msToNext[i]);
    stream->read(&mPath.smoothingTypes[i]);
  }
  if (stream->getError())
    mValid = false;
}

void PathManagerEvent::process(NetConnection*) {
  PathManager* table = gClientPathManager;
  if (!mValid || !table)
    return;
  // The clear has to precede the count test. For id 0 with the flag set, the table becomes empty,
  // 0 equals the count, an entry is appended and then filled below. With 3 entries, id 5 changes
  // nothing.
  if (mClearPaths)
    table->clearPaths();
  if (mModifiedPath == table->mPaths.size())
    table->allocatePathId();
  if (mModifiedPath < table->mPaths.size())
    copyEntry(*table->mPaths[mModifiedPath], mPath);
}

// ---- Script ------------------------------------------------------------------------------------

ConsoleFunction(clearServerPaths, void, 1, 1, "()") {
  // Posts no event, so client tables keep their paths.
  if (gServerPathManager)
    gServerPathManager->clearPaths();
}

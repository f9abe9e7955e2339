// The shape file: TSShapeAlloc, the reader (two passes of assembleShape over the three areas),
// the consistency checks that keep a bad file from doing harm, the writer, sequence records,
// names and the ".ifl" frame lists.
//
// File: U32 version word (bits 0-7 the version, bits 16-31 the signed exporter version), U32 N
// (area words), U32 A16, U32 A8, N words of areas (32-bit words 0..A16-1, 16-bit values in words
// A16..A8-1, bytes in words A8..N-1), U32 sequence count and the sequence records, the material
// list. docs/shape-files.md gives the assembly order of the areas.
//
// A bad file (cut anywhere, a count beyond what its area or the stream holds, an index out of
// range) is refused with "Error: bad shape file." before anything outlives the read: the frame
// allocator's mark is given back and no block is kept.
#include <math.h>
#include <string.h>

#include <new>
#include <type_traits>

#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"

namespace {

// Sequences name nodes, objects, decals and ifl materials as members of TSIntegerSets, so
// assembleShape refuses a file with more of any of these than a set can hold.
constexpr S32 kMaxSetMembers = TSIntegerSet::MaxMembers;

void badFile() { Con::errorf(ConsoleLogEntry::General, "Error: bad shape file."); }

// File words are little-endian. The probe's first byte in memory is 0x78 on a little-endian host
// and 0x12 on a big-endian one. smTestSwapBytes forces the swapping path on any host, for the
// reader and the writer alike.
bool hostSwapsBytes() {
  const U32 probe = 0x12345678;
  U8 first;
  memcpy(&first, &probe, 1);
  return first != 0x78 || TSShape::smTestSwapBytes;
}

// The shifts work on an unsigned copy, so that a negative value does not drag its sign bits down:
// 0x12345678 becomes 0x78563412.
void swap32(S32* p, U32 n) {
  for (U32 i = 0; i < n; i++) {
    const U32 v = U32(p[i]);
    p[i] = S32((v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24));
  }
}

void swap16(S16* p, U32 n) {
  for (U32 i = 0; i < n; i++) {
    const U16 v = U16(p[i]);
    p[i] = S16(U16((v >> 8) | (v << 8)));
  }
}

// Reinterprets the bits instead of converting the number: 0x3F800000 gives 1.0. memcpy does this
// without breaking the aliasing rules.
F32 asFloat(S32 bits) {
  F32 f;
  memcpy(&f, &bits, 4);
  return f;
}

// count x size as an element count for the alloc, or -1 (which fails the request) when it does
// not fit 31 bits.
S32 elems(S64 count, S64 size) {
  // The product is taken in 64 bits. In 32 bits, 0x40000000 x 5 would wrap to 0x40000000 and pass
  // for a smaller, plausible request.
  const S64 n = count * size;
  return count < 0 || n > 0x7FFFFFFF ? -1 : S32(n);
}

// Every F32 of an array of F32s or of F32 records (points) finite.
template <class Array>
bool allFinite(const Array& values) {
  using T = std::remove_cv_t<std::remove_pointer_t<decltype(values.address())>>;
  // The array is walked below as one flat run of F32s, which holds only if a record is made of
  // nothing else.
  static_assert(sizeof(T) % sizeof(F32) == 0, "records of F32s");
  const F32* f = reinterpret_cast<const F32*>(values.address());
  const size_t n = size_t(values.size()) * (sizeof(T) / sizeof(F32));
  for (size_t i = 0; i < n; i++)
    if (!isfinite(f[i]))
      return false;
  return true;
}

// The sign is tested first because a negative index turns into a huge unsigned one. nameOk also
// lets -1 through, which stands for no name.
bool inRange(S32 i, U32 count) { return i >= 0 && U32(i) < count; }
bool nameOk(S32 i, U32 count) { return i == -1 || inRange(i, count); }

}  // namespace

// ---- TSShapeAlloc -------------------------------------------------------------------------------

TSShapeAlloc::~TSShapeAlloc() {
  freeBuffers();
  if (mDest)
    dFree(mDest);
}

// Starts a pass over the three areas. The sizes count elements of each area's own type, not bytes.
// With clear set, any block is dropped and mDest stays null, so the pass only measures. Without
// it, the block made by doAlloc stays and the pass fills it. Both passes must be given the same
// areas.
void TSShapeAlloc::setRead(S32* buff32, S16* buff16, S8* buff8, bool clear, U32 size32,
                           U32 size16, U32 size8) {
  mWriteMode = false;
  mCursor32 = buff32;
  mCursor16 = buff16;
  mCursor8 = buff8;
  mEnd32 = buff32 + size32;
  mEnd16 = buff16 + size16;
  mEnd8 = buff8 + size8;
  mGuard32 = 0;
  mGuard16 = 0;
  mGuard8 = 0;
  mSaveGuard32 = 0;
  mSaveGuard16 = 0;
  mSaveGuard8 = 0;
  mMult = 1;
  mFailed = false;
  if (clear) {
    if (mDest)
      dFree(mDest);
    mDest = nullptr;
    mSize = 0;
    mAllocated = 0;
  }
}

// Turns the size measured by the first pass into a zeroed block. mSize then restarts at 0 as the
// write offset, and mAllocated is the limit reserve holds it to. Even a measured size of 0 gets 4
// bytes, because a non-null mDest is what tells the code that the second pass is running.
void TSShapeAlloc::doAlloc() {
  if (mDest)
    dFree(mDest);
  mDest = static_cast<S8*>(dMalloc(mSize ? mSize : 4));
  memset(mDest, 0, mSize ? mSize : 4);
  mAllocated = mSize;
  mSize = 0;
}

// Hands out the next bytes of the block, or only counts them while there is no block. Requests of
// 20 and then 12 bytes leave mSize at 32 in the first pass, and return mDest + 0 and mDest + 20 in
// the second. The offsets agree only if both passes make the same requests in the same order. An
// mMult of 0 makes a request take no room.
template <class T> T* TSShapeAlloc::reserve(U32 bytes) {
  bytes *= mMult;
  if (U64(mSize) + bytes > 0xFFFFFFF0u || (mDest && U64(mSize) + bytes > mAllocated)) {
    mFailed = true;
    return nullptr;
  }
  T* at = mDest ? reinterpret_cast<T*>(mDest + mSize) : nullptr;
  mSize += bytes;
  return at;
}

// Running out of data gives 0 and sets mFailed instead of stopping. A caller can therefore read a
// run of counts and test failed() once, as long as it does so before using them.
S32 TSShapeAlloc::get32() {
  if (mCursor32 >= mEnd32) {
    mFailed = true;
    return 0;
  }
  return *mCursor32++;
}

// On failure the cursor stays put and dst is zeroed, so a caller's local array never holds
// indeterminate values. The copy is skipped for n == 0, where the address of an empty array may be
// null.
void TSShapeAlloc::get32(S32* dst, S32 n) {
  if (n < 0 || U32(n) > left32()) {
    mFailed = true;
    if (n > 0 && dst)
      memset(dst, 0, size_t(n) * 4);
    return;
  }
  if (n)
    memcpy(dst, mCursor32, size_t(n) * 4);
  mCursor32 += n;
}

void TSShapeAlloc::get16(S16* dst, S32 n) {
  if (n < 0 || U32(n) > left16()) {
    mFailed = true;
    return;
  }
  if (n)
    memcpy(dst, mCursor16, size_t(n) * 2);
  mCursor16 += n;
}

S16 TSShapeAlloc::get16() {
  if (mCursor16 >= mEnd16) {
    mFailed = true;
    return 0;
  }
  return *mCursor16++;
}

S8 TSShapeAlloc::get8() {
  if (mCursor8 >= mEnd8) {
    mFailed = true;
    return 0;
  }
  return *mCursor8++;
}

// Returns a place inside the source area without copying, so the result is good only as long as
// the area is. n == 0 gives the current position without moving it, which the names step uses in
// the 8-bit version to look ahead. Null means failure.
S32* TSShapeAlloc::getPointer32(S32 n) {
  if (n < 0 || U32(n) > left32()) {
    mFailed = true;
    return nullptr;
  }
  S32* at = mCursor32;
  mCursor32 += n;
  return at;
}

S16* TSShapeAlloc::getPointer16(S32 n) {
  if (n < 0 || U32(n) > left16()) {
    mFailed = true;
    return nullptr;
  }
  S16* at = mCursor16;
  mCursor16 += n;
  return at;
}

S8* TSShapeAlloc::getPointer8(S32 n) {
  if (n < 0 || U32(n) > left8()) {
    mFailed = true;
    return nullptr;
  }
  S8* at = mCursor8;
  mCursor8 += n;
  return at;
}

// A negative count, which is also how elems reports a product that is too large, fails the
// request. The result is null both on failure and throughout the first pass, so callers must ask
// failed() and not judge by the pointer.
S32* TSShapeAlloc::allocShape32(S32 n) {
  if (n < 0) {
    mFailed = true;
    return nullptr;
  }
  return reserve<S32>(U32(n) * 4);
}

S16* TSShapeAlloc::allocShape16(S32 n) {
  if (n < 0) {
    mFailed = true;
    return nullptr;
  }
  return reserve<S16>(U32(n) * 2);
}

S8* TSShapeAlloc::allocShape8(S32 n) {
  if (n < 0) {
    mFailed = true;
    return nullptr;
  }
  return reserve<S8>(U32(n));
}

// Consumes n words of the area and reserves as many in the block. In the first pass, returnSource
// makes the result point at the file's own data, which is how validate can check the records
// before any block exists. In the second pass the result is the copy. With mMult at 0 the words
// are still consumed, but nothing is copied.
S32* TSShapeAlloc::copyToShape32(S32 n, bool returnSource) {
  S32* src = getPointer32(n);
  if (!src)
    return nullptr;
  S32* dst = reserve<S32>(U32(n) * 4);
  if (dst && mMult)
    memcpy(dst, src, size_t(n) * 4);
  return mDest ? dst : (returnSource ? src : nullptr);
}

S16* TSShapeAlloc::copyToShape16(S32 n, bool returnSource) {
  S16* src = getPointer16(n);
  if (!src)
    return nullptr;
  S16* dst = reserve<S16>(U32(n) * 2);
  if (dst && mMult)
    memcpy(dst, src, size_t(n) * 2);
  return mDest ? dst : (returnSource ? src : nullptr);
}

S8* TSShapeAlloc::copyToShape8(S32 n, bool returnSource) {
  S8* src = getPointer8(n);
  if (!src)
    return nullptr;
  S8* dst = reserve<S8>(U32(n));
  if (dst && mMult)
    memcpy(dst, src, size_t(n));
  return mDest ? dst : (returnSource ? src : nullptr);
}

// Pads the block to the next multiple of 4: at mSize 10 it reserves 2 bytes, at 12 none. It goes
// through reserve, so the pad is counted in the first pass exactly as it is taken in the second.
void TSShapeAlloc::align32() {
  const U32 pad = ((mSize + 3) & ~3u) - mSize;
  reserve<S8>(pad);
}

void TSShapeAlloc::align32B() {
  const U32 pad = ((mSize + 31) & ~31u) - mSize;
  reserve<S8>(pad);
}

// Needed before an array of pointers, because the block is otherwise laid out in 4-byte steps.
// With 8-byte pointers an mSize of 20 gets 4 bytes of padding.
void TSShapeAlloc::alignPointer() {
  constexpr U32 a = U32(alignof(void*));
  const U32 pad = ((mSize + a - 1) & ~(a - 1)) - mSize;
  reserve<S8>(pad);
}

// Takes one value from each of the three areas, the counterpart of what setGuard puts there.
// Reader and writer must have their guards at the same steps, or everything after the first
// mismatch is read one place off.
void TSShapeAlloc::checkGuard() {
  mSaveGuard32 = get32();
  mSaveGuard16 = get16();
  mSaveGuard8 = get8();
  mGuard32++;
  mGuard16++;
  mGuard8++;
}

template <class T>
void TSShapeAlloc::append(T*& buf, U32& count, U32& cap, const T* src, U32 n) {
  // Grows in steps of 1024 elements, and the result always exceeds cap + n: cap 0 with n 1 gives
  // 1024, cap 1024 with n 3000 gives 4096. The old contents are copied before the old buffer is
  // freed.
  if (count + n > cap) {
    const U32 grown = ((cap + n) / 1024 + 1) * 1024;
    T* bigger = static_cast<T*>(dMalloc(size_t(grown) * sizeof(T)));
    if (count)
      memcpy(bigger, buf, size_t(count) * sizeof(T));
    if (buf)
      dFree(buf);
    buf = bigger;
    cap = grown;
  }
  if (n) {
    // A null source appends n zeros.
    if (src)
      memcpy(buf + count, src, size_t(n) * sizeof(T));
    else
      memset(buf + count, 0, size_t(n) * sizeof(T));
  }
  count += n;
}

// Resets the counts but keeps buffers already allocated, so an append after this overwrites them
// from the start.
void TSShapeAlloc::setWrite() {
  mWriteMode = true;
  mCount32 = mCount16 = mCount8 = 0;
  mGuard32 = 0;
  mGuard16 = 0;
  mGuard8 = 0;
  mMult = 1;
}

void TSShapeAlloc::set32(S32 v) { append(mBuf32, mCount32, mCap32, &v, 1); }
void TSShapeAlloc::set16(S16 v) { append(mBuf16, mCount16, mCap16, &v, 1); }
void TSShapeAlloc::set8(S8 v) { append(mBuf8, mCount8, mCap8, &v, 1); }
void TSShapeAlloc::copyToBuffer32(const S32* src, S32 n) {
  append(mBuf32, mCount32, mCap32, src, U32(n));
}
void TSShapeAlloc::copyToBuffer16(const S16* src, S32 n) {
  append(mBuf16, mCount16, mCap16, src, U32(n));
}
void TSShapeAlloc::copyToBuffer8(const S8* src, S32 n) {
  append(mBuf8, mCount8, mCap8, src, U32(n));
}

// Writes the running guard number into all three areas and then advances it, so the first guard is
// 0, the next 1 and so on.
void TSShapeAlloc::setGuard() {
  set32(mGuard32);
  set16(mGuard16);
  set8(mGuard8);
  mGuard32++;
  mGuard16++;
  mGuard8++;
}

// The pointers, counts and capacities all go back to zero. A second call, such as the destructor's
// after a write, then frees nothing, and a later append starts from an empty buffer.
void TSShapeAlloc::freeBuffers() {
  if (mBuf32)
    dFree(mBuf32);
  if (mBuf16)
    dFree(mBuf16);
  if (mBuf8)
    dFree(mBuf8);
  mBuf32 = nullptr;
  mBuf16 = nullptr;
  mBuf8 = nullptr;
  mCount32 = mCount16 = mCount8 = 0;
  mCap32 = mCap16 = mCap8 = 0;
}

// ---- sequences ----------------------------------------------------------------------------------

void TSShape::Sequence::computeChangeFlags() {
  // Condenses the sets into one flag per kind of change. The flags are derived data and are not
  // written to the file, so they must be computed again whenever a set changes. read does this
  // last, once all the sets are in.
  changeFlags = 0;
  if (rotationSet.testAll() || translationSet.testAll() || scaleSet.testAll())
    changeFlags |= TransformDirty;
  if (visibilitySet.testAll())
    changeFlags |= VisDirty;
  if (frameSet.testAll())
    changeFlags |= FrameDirty;
  if (materialFrameSet.testAll())
    changeFlags |= MatFrameDirty;
  if (decalSet.testAll())
    changeFlags |= DecalDirty;
  if (iflSet.testAll())
    changeFlags |= IflDirty;
}

// The layout follows the static smReadVersion, which must be set before the call. Once a read
// fails, ok stops every later one. Only the stream and the duration are checked here. Indices and
// counts are left to assembleShape and validate, since the arrays they refer to are not known yet.
bool TSShape::Sequence::read(Stream* s, bool readNameIndex) {
  const S32 v = TSShape::smReadVersion;
  bool ok = true;
  if (readNameIndex)
    ok = s->read(&nameIndex);
  flags = 0;
  if (v >= 22)
    ok = ok && s->read(&flags);
  if (v >= 17) {
    ok = ok && s->read(&numKeyframes);
  } else {
    // First and end keyframe: the count is their difference (wrapping, checked by the caller).
    S32 first = 0, end = 0;
    ok = ok && s->read(&first) && s->read(&end);
    // With a first keyframe of 10 and an end of 25 the count is 15. Subtracting as unsigned keeps
    // a damaged pair from being a signed overflow. A negative result is refused in validate.
    numKeyframes = S32(U32(end) - U32(first));
    if (ok)
      TSShape::kfStart.push_back(first);
  }
  // A NaN or infinite duration would make every thread position of the sequence NaN.
  ok = ok && s->read(&duration) && isfinite(duration);
  // Before version 22 three separate bytes held what are now bits of flags, which was zeroed above
  // so that these bits can be merged in.
  if (v < 22) {
    U8 blend = 0, cyclic = 0, path = 0;
    ok = ok && s->read(&blend) && s->read(&cyclic) && s->read(&path);
    flags |= (blend ? U32(ShapeBlend) : 0u) | (cyclic ? U32(ShapeCyclic) : 0u) |
             (path ? U32(ShapeMakePath) : 0u);
  }
  ok = ok && s->read(&priority) && s->read(&firstGroundFrame) && s->read(&numGroundFrames);
  // From 17 to 21 one base serves rotations and translations, because both were stored per node
  // state. The record has no baseScale then, and assembleShape sets it to 0. Below 17 the record
  // holds no bases at all.
  if (v >= 22) {
    ok = ok && s->read(&baseRotation) && s->read(&baseTranslation) && s->read(&baseScale) &&
         s->read(&baseObjectState) && s->read(&baseDecalState);
  } else if (v >= 17) {
    ok = ok && s->read(&baseRotation) && s->read(&baseObjectState) && s->read(&baseDecalState);
    baseTranslation = baseRotation;
  }
  // Versions without triggers keep a count of 0, for which validate asks nothing of firstTrigger.
  firstTrigger = numTriggers = 0;
  if (v >= 9)
    ok = ok && s->read(&firstTrigger) && s->read(&numTriggers);
  startOffset = 0;
  if (v >= 8)
    ok = ok && s->read(&startOffset);
  ok = ok && rotationSet.read(s);
  if (v >= 22)
    ok = ok && translationSet.read(s) && scaleSet.read(s);
  else
    translationSet = rotationSet;
  // Versions below 17 carry two further sets that have no field here. They are read only to move
  // the stream on to the next value, so neither read can be dropped.
  TSIntegerSet unused;
  if (v < 17)
    ok = ok && unused.read(s);
  if (v >= 11)
    ok = ok && decalSet.read(s);
  if (v >= 6)
    ok = ok && iflSet.read(s);
  ok = ok && visibilitySet.read(s) && frameSet.read(s) && materialFrameSet.read(s);
  if (v < 17)
    ok = ok && unused.read(s);
  computeChangeFlags();
  return ok;
}

// Writes only the newest layout, whatever version the sequence was read from. The order must match
// the version 22 branches of read. Single writes are not checked, since a failure shows in the
// stream's status at the end.
bool TSShape::Sequence::write(Stream* s, bool writeNameIndex) const {
  if (writeNameIndex)
    s->write(nameIndex);
  s->write(flags);
  s->write(numKeyframes);
  s->write(duration);
  s->write(priority);
  s->write(firstGroundFrame);
  s->write(numGroundFrames);
  s->write(baseRotation);
  s->write(baseTranslation);
  s->write(baseScale);
  s->write(baseObjectState);
  s->write(baseDecalState);
  s->write(firstTrigger);
  s->write(numTriggers);
  s->write(startOffset);
  rotationSet.write(s);
  translationSet.write(s);
  scaleSet.write(s);
  decalSet.write(s);
  iflSet.write(s);
  visibilitySet.write(s);
  frameSet.write(s);
  materialFrameSet.write(s);
  return s->getStatus() == Stream::Ok;
}

// ---- the skip test ------------------------------------------------------------------------------

bool TSShape::checkSkip(S32 meshNum, S32& curObject, S32& curDecal, S32 skipDL) const {
  // Tells whether a mesh is used only by details above skipDL and need not be kept. curObject and
  // curDecal are cursors that only move forward, so the caller starts them at 0 and asks for mesh
  // numbers in rising order. A detail of 0 or less skips nothing, and neither does one outside the
  // list.
  if (skipDL <= 0 || U32(skipDL) >= details.size())
    return false;
  // This runs before validate has seen the records, so the sub-shape is checked here and the range
  // ends below are summed in 64 bits.
  const S32 ss = details[skipDL].subShape;
  const S32 od = details[skipDL].objectDetail;
  if (ss < 0 || U32(ss) >= subShapeFirstObject.size())
    return false;
  const bool lastSubShape = U32(ss + 1) == subShapeFirstObject.size();
  while (U32(curObject) < objects.size() && meshNum >= objects[curObject].startMeshIndex) {
    const Object& obj = objects[curObject];
    if (meshNum < S64(obj.startMeshIndex) + obj.numMeshes) {
      // Objects of earlier sub-shapes are skipped whole and those of later ones kept whole.
      if (curObject < subShapeFirstObject[ss])
        return true;
      if (!lastSubShape && curObject >= subShapeFirstObject[ss + 1])
        return false;
      // Within the detail's own sub-shape the position in the object decides. For an object with
      // meshes 10 to 13 and an objectDetail of 2, meshes 10 and 11 are skipped, and 12 and 13 are
      // kept.
      return S64(meshNum) - obj.startMeshIndex < od;
    }
    curObject++;
  }
  while (U32(curDecal) < decals.size() && meshNum >= decals[curDecal].startMeshIndex) {
    const Decal& decal = decals[curDecal];
    if (meshNum < S64(decal.startMeshIndex) + decal.numMeshes) {
      if (curDecal < subShapeFirstDecal[ss])
        return true;
      if (!lastSubShape && curDecal >= subShapeFirstDecal[ss + 1])
        return false;
      return S64(meshNum) - decal.startMeshIndex < od;
    }
    curDecal++;
  }
  return false;
}

// ---- assembly -----------------------------------------------------------------------------------

bool TSShape::assembleShape() {
  // Runs twice over the same areas. The first time there is no block: requests are only added up,
  // and the views point at the file's data so that validate can check it. The second time the
  // records are copied into the block. Both runs must take the same path, and a step that changes
  // data in place belongs only in the second, under getBuffer().
  TSShapeAlloc& a = alloc;
  const S32 v = smReadVersion;
  clearViews();

  // Steps 1-6: counts.
  const S32 numNodes = a.get32();
  const S32 numObjects = a.get32();
  const S32 numDecals = a.get32();
  const S32 numSubShapes = a.get32();
  const S32 numIflMaterials = a.get32();
  S32 numNodeRots, numNodeTrans, numUniformScales = 0, numAlignedScales = 0,
                                   numArbitraryScales = 0;
  if (v >= 22) {
    numNodeRots = a.get32();
    numNodeTrans = a.get32();
    numUniformScales = a.get32();
    numAlignedScales = a.get32();
    numArbitraryScales = a.get32();
  } else {
    const S32 numNodeStates = a.get32();
    // Wraps on a damaged file: the counts are checked against the data left before use.
    numNodeRots = numNodeTrans = S32(U32(numNodeStates) - U32(numNodes));
  }
  const S32 numGroundFrames = v >= 24 ? a.get32() : 0;
  const S32 numObjectStates = a.get32();
  const S32 numDecalStates = a.get32();
  const S32 numTriggers = a.get32();
  const S32 numDetails = a.get32();
  const S32 numMeshes = a.get32();
  const S32 numSkins = v < 23 ? a.get32() : 0;
  const S32 numNames = a.get32();
  smallestVisibleSize = F32(a.get32());
  smallestVisibleDetail = a.get32();
  a.checkGuard();
  // One test covers all the counts above, since a get32 that ran out gave 0 and left the failure
  // flag set.
  if (a.failed())
    return false;
  // The sets hold 192 members, old skins' objects included.
  if (numNodes < 0 || numNodes > kMaxSetMembers || numObjects < 0 || numSkins < 0 ||
      numObjects > kMaxSetMembers - numSkins || numDecals < 0 || numDecals > kMaxSetMembers ||
      numIflMaterials < 0 || numIflMaterials > kMaxSetMembers || numSubShapes < 0 ||
      numNodeRots < 0 || numNodeTrans < 0 || numUniformScales < 0 || numAlignedScales < 0 ||
      numArbitraryScales < 0 || numGroundFrames < 0 || numObjectStates < 0 ||
      numDecalStates < 0 || numTriggers < 0 || numDetails < 0 || numMeshes < 0 ||
      numNames < 0 || U64(numSkins) * 8 > a.left32())
    return false;

  // Steps 8-21: the header values and the records in the block.
  S32 header[11];
  a.get32(header, 11);
  radius = asFloat(header[0]);
  secondRadius = asFloat(header[1]);
  center = Point3F(asFloat(header[2]), asFloat(header[3]), asFloat(header[4]));
  bounds = Box3F(asFloat(header[5]), asFloat(header[6]), asFloat(header[7]), asFloat(header[8]),
                 asFloat(header[9]), asFloat(header[10]));
  a.checkGuard();
  // Records are copied as raw words, so the multiplier is the number of 32-bit words in the
  // record's struct. A field added to the struct needs a change here, in disassembleShape and in
  // the file format.
  nodes.set(a.copyToShape32(elems(numNodes, 5), true), U32(numNodes));
  a.checkGuard();
  objects.set(a.copyToShape32(elems(numObjects, 6), true), U32(numObjects));
  // Reserved directly behind the objects, so that both form one unbroken run of records.
  a.allocShape32(elems(numSkins, 6));  // room for the old skins' objects
  a.checkGuard();
  decals.set(a.copyToShape32(elems(numDecals, 5), true), U32(numDecals));
  a.checkGuard();
  iflMaterials.set(a.copyToShape32(elems(numIflMaterials, 5), true), U32(numIflMaterials));
  a.checkGuard();
  subShapeFirstNode.set(a.copyToShape32(numSubShapes, true), U32(numSubShapes));
  subShapeFirstObject.set(a.copyToShape32(numSubShapes, true), U32(numSubShapes));
  subShapeFirstDecal.set(a.copyToShape32(numSubShapes, true), U32(numSubShapes));
  a.checkGuard();
  subShapeNumNodes.set(a.copyToShape32(numSubShapes, true), U32(numSubShapes));
  subShapeNumObjects.set(a.copyToShape32(numSubShapes, true), U32(numSubShapes));
  subShapeNumDecals.set(a.copyToShape32(numSubShapes, true), U32(numSubShapes));
  a.checkGuard();
  // Not stored in the file, only given zeroed room in the block. In the first pass this view has a
  // length but a null address, so nothing that runs before doAlloc may read it. validate does not.
  firstTranslucentObject.set(a.allocShape32(numSubShapes), U32(numSubShapes));
  if (a.failed())
    return false;
  // Below 16 a mesh index list drives the mesh step: one slot per entry, a negative entry an
  // absent mesh that consumes nothing.
  S32 numMeshSlots = numMeshes;
  const S32* meshIndexList = nullptr;
  if (v < 16) {
    numMeshSlots = a.get32();
    if (a.failed() || numMeshSlots < 0 || U32(numMeshSlots) > a.left32())
      return false;
    meshIndexList = a.getPointer32(numMeshSlots);
  }

  // Steps 22-26: the rest pose and the node keyframes.
  defaultRotations.set(a.copyToShape16(elems(numNodes, 4), true), U32(numNodes));
  a.align32();
  defaultTranslations.set(a.copyToShape32(elems(numNodes, 3), true), U32(numNodes));
  // Counts are compared with the data left before any array is sized by them, so a damaged count
  // cannot ask for a huge allocation. It also keeps the products below within 32 bits.
  if (a.failed() || U64(numNodeTrans) * 3 > a.left32() || U64(numNodeRots) * 4 > a.left16())
    return false;
  nodeTranslations.setSize(U32(numNodeTrans));
  a.get32(reinterpret_cast<S32*>(nodeTranslations.address()), numNodeTrans * 3);
  // The file holds four 16-bit values per rotation, while the shape keeps its own smaller form, so
  // each one is converted rather than copied. These keyframes live in the shape's arrays and take
  // no room in the block.
  const S16* rotations = a.getPointer16(numNodeRots * 4);
  nodeRotations.setSize(U32(numNodeRots));
  for (S32 i = 0; i < numNodeRots; i++) {
    const Quat16 q = {rotations[4 * i], rotations[4 * i + 1], rotations[4 * i + 2],
                      rotations[4 * i + 3]};
    nodeRotations[i].set(q);
  }
  a.checkGuard();
  if (a.failed())
    return false;

  // Steps 27-29: scales.
  if (v >= 22) {
    if (U64(numUniformScales) + U64(numAlignedScales) * 3 + U64(numArbitraryScales) * 3 >
            a.left32() ||
        U64(numArbitraryScales) * 4 > a.left16())
      return false;
    nodeUniformScales.setSize(U32(numUniformScales));
    a.get32(reinterpret_cast<S32*>(nodeUniformScales.address()), numUniformScales);
    nodeAlignedScales.setSize(U32(numAlignedScales));
    a.get32(reinterpret_cast<S32*>(nodeAlignedScales.address()), numAlignedScales * 3);
    nodeArbitraryScaleFactors.setSize(U32(numArbitraryScales));
    a.get32(reinterpret_cast<S32*>(nodeArbitraryScaleFactors.address()), numArbitraryScales * 3);
    nodeArbitraryScaleRotations.setSize(U32(numArbitraryScales));
    a.get16(reinterpret_cast<S16*>(nodeArbitraryScaleRotations.address()),
            numArbitraryScales * 4);
    a.checkGuard();
  } else {
    nodeUniformScales.clear();
    nodeAlignedScales.clear();
    nodeArbitraryScaleFactors.clear();
    nodeArbitraryScaleRotations.clear();
  }

  // Steps 30-32: ground frames.
  groundTranslations.clear();
  groundRotations.clear();
  if (v >= 24) {
    if (U64(numGroundFrames) * 3 > a.left32() || U64(numGroundFrames) * 4 > a.left16())
      return false;
    groundTranslations.setSize(U32(numGroundFrames));
    a.get32(reinterpret_cast<S32*>(groundTranslations.address()), numGroundFrames * 3);
    const S16* ground = a.getPointer16(numGroundFrames * 4);
    groundRotations.setSize(U32(numGroundFrames));
    for (S32 i = 0; i < numGroundFrames; i++) {
      const Quat16 q = {ground[4 * i], ground[4 * i + 1], ground[4 * i + 2], ground[4 * i + 3]};
      groundRotations[i].set(q);
    }
    a.checkGuard();
  }
  if (a.failed())
    return false;
  // A value that is not finite would spread through the node transforms into every child node
  // and every vertex drawn with them: such a file is damaged.
  if (!allFinite(defaultTranslations) || !allFinite(nodeTranslations) ||
      !allFinite(nodeUniformScales) || !allFinite(nodeAlignedScales) ||
      !allFinite(nodeArbitraryScaleFactors) || !allFinite(groundTranslations))
    return false;

  // Below 22 the ground frames sit among the node keyframes, which count the rest states first.
  if (v < 22) {
    // With 10 nodes, a firstGroundFrame of 14 and 3 frames mean node keyframes 4 to 6. The range
    // is checked in both passes, before anything is moved.
    for (U32 i = 0; i < sequences.size(); i++) {
      const Sequence& seq = sequences[i];
      const S64 first = S64(seq.firstGroundFrame) - numNodes;
      if (seq.numGroundFrames < 0 ||
          (seq.numGroundFrames > 0 &&
           (first < 0 || first + seq.numGroundFrames > S64(nodeTranslations.size()))))
        return false;
    }
    // Only the second pass moves the frames and rebases the sequences. Doing it in the first as
    // well would subtract numNodes twice, and validate, which runs in between, expects bases that
    // still include the rest states.
    if (a.getBuffer()) {
      for (U32 i = 0; i < sequences.size(); i++) {
        Sequence& seq = sequences[i];
        const S32 g = S32(groundTranslations.size());
        for (S32 f = 0; f < seq.numGroundFrames; f++) {
          const U32 from = U32(seq.firstGroundFrame + f - numNodes);
          groundTranslations.push_back(nodeTranslations[from]);
          groundRotations.push_back(nodeRotations[from]);
        }
        seq.firstGroundFrame = g;
        seq.baseTranslation -= numNodes;
        seq.baseRotation -= numNodes;
        seq.baseScale = 0;
      }
    }
  }

  // Steps 33-40.
  objectStates.set(a.copyToShape32(elems(numObjectStates, 3), true), U32(numObjectStates));
  a.allocShape32(elems(numSkins, 3));  // room for the old skins' objects' rest states
  a.checkGuard();
  decalStates.set(a.copyToShape32(numDecalStates, true), U32(numDecalStates));
  a.checkGuard();
  if (a.failed() || U64(numTriggers) * 2 > a.left32())
    return false;
  triggers.setSize(U32(numTriggers));
  a.get32(reinterpret_cast<S32*>(triggers.address()), numTriggers * 2);
  a.checkGuard();
  details.set(a.copyToShape32(elems(numDetails, 7), true), U32(numDetails));
  a.checkGuard();
  if (a.failed())
    return false;

  // Step 41: meshes, each behind its type word.
  if (U32(numMeshes) > a.left32() || numMeshes > numMeshSlots)
    return false;
  // The smaller of the two wins, so the smallest visible detail itself is always loaded. A value
  // of -1 makes checkSkip keep everything.
  const S32 skipDetail =
      smallestVisibleDetail < smNumSkipLoadDetails ? smallestVisibleDetail : smNumSkipLoadDetails;
  // One entry per mesh slot, emptied in each pass because the first pass leaves entries that point
  // into the file's areas. validate also takes the number of mesh slots from the size of
  // smVertsList.
  TSMesh::smVertsList.setSize(U32(numMeshSlots));
  TSMesh::smTVertsList.setSize(U32(numMeshSlots));
  TSMesh::smEncodedNormsList.setSize(U32(numMeshSlots));
  TSMesh::smDataCopied.setSize(U32(numMeshSlots));
  for (S32 i = 0; i < numMeshSlots; i++) {
    TSMesh::smVertsList[i].set(nullptr, 0);
    TSMesh::smTVertsList[i].set(nullptr, 0);
    TSMesh::smEncodedNormsList[i].set(nullptr, 0);
    TSMesh::smDataCopied[i] = false;
  }
  a.alignPointer();
  // Old skins become objects after the meshes: up to one slot per skin and detail.
  const S64 numSlots = S64(numMeshSlots) + S64(numSkins) * (numDetails > 0 ? numDetails : 1);
  // An example with 8-byte pointers: 40 slots, 2 skins and 3 details make 46 pointers, or 92
  // words. slots is null in the first pass, and the code below uses that to tell the passes apart.
  TSMesh** slots =
      reinterpret_cast<TSMesh**>(a.allocShape32(elems(numSlots, sizeof(TSMesh*) / 4)));
  if (slots)
    meshes.set(slots, U32(numMeshSlots));
  const U32 materialCount = materialList ? materialList->size() : 0;
  S32 curObject = 0, curDecal = 0;
  for (S32 i = 0; i < numMeshSlots; i++) {
    const bool skip = checkSkip(i, curObject, curDecal, skipDetail);
    if (meshIndexList && meshIndexList[i] < 0) {
      if (slots)
        slots[i] = nullptr;
      continue;
    }
    const U32 type = U32(a.get32());
    if (a.failed())
      return false;
    // A decal object's slots hold decal meshes (or nothing), every other slot a mesh: a slot
    // claimed by both or a kind in the wrong place would be used as a class it is not.
    const bool inDecal = meshInDecal(i);
    if (type < TSMesh::NullMeshType &&
        (inDecal != (type == TSMesh::DecalMeshType) || (inDecal && meshInObject(i))))
      return false;
    // assembleMesh is given only the type and the skip flag. The slot number and the limits for
    // material and node indices travel in this static context, so it must be set before each call.
    TSMesh::smReadContext.meshIndex = i;
    TSMesh::smReadContext.materialCount = materialCount;
    TSMesh::smReadContext.nodeCount = U32(numNodes);
    // A skipped mesh is assembled too, because its values must be consumed for the cursors to
    // reach the next mesh. Only its slot is then left null.
    TSMesh* mesh = TSMesh::assembleMesh(type, skip);
    if (mesh && type != TSMesh::DecalMeshType)
      mesh->ownerShape = this;
    if (slots)
      slots[i] = skip ? nullptr : mesh;
    if (a.failed())
      return false;
    if (mesh && type != TSMesh::DecalMeshType) {
      TSMesh::smVertsList[i] = mesh->vertexArray;
      ToolVector<Point2F> coords;
      mesh->getUVs(1, coords);
      TSMesh::smTVertsList[i] = coords;
      TSMesh::smEncodedNormsList[i] = mesh->normalCodes;
      TSMesh::smDataCopied[i] = !skip;
    }
  }
  a.checkGuard();

  // Step 43: names, interned without case.
  if (a.failed() || U32(numNames) > a.left8())
    return false;
  names.setSize(U32(numNames));
  for (S32 i = 0; i < numNames; i++) {
    // Each name ends at a zero byte, which must lie within the bytes left. For "arm", 0, "leg", 0
    // the first search sees 8 bytes, finds length 3 and moves on by 4, so the second sees 4.
    // Interned text outlives the areas. Without a string table the text is copied into the block.
    const U32 left = a.left8();
    const S8* text = a.getPointer8(0);
    const void* end = memchr(text, 0, left);
    if (!end)
      return false;
    const S32 length = S32(static_cast<const S8*>(end) - text);
    if (StringTable) {
      names[i] = StringTable->insert(reinterpret_cast<const char*>(text), false);
      a.getPointer8(length + 1);
    } else {
      names[i] = reinterpret_cast<const char*>(a.copyToShape8(length + 1, true));
    }
  }
  a.checkGuard();

  // Steps 45-48: the old skins, per detail a run of them, and the objects they become.
  if (v < 23) {
    const S32* firstSkin = a.getPointer32(numDetails);
    const S32* skinCount = a.getPointer32(numDetails);
    a.checkGuard();
    if (a.failed())
      return false;
    if (numSkins > 0)
      for (S32 d = 0; d < numDetails; d++)
        if (firstSkin[d] < 0 || skinCount[d] < 0 || S64(firstSkin[d]) + skinCount[d] > numSkins)
          return false;
    // The skins are stored detail by detail, so those before the first skin of skipDetail belong
    // to higher details. If that detail starts at skin 4, skins 0 to 3 are read past and left
    // null.
    const S32 skipFrom = numSkins > 0 && skipDetail >= 0 && skipDetail < numDetails
                             ? firstSkin[skipDetail]
                             : 0;
    for (S32 i = 0; i < numSkins; i++) {
      const bool skip = i < skipFrom;
      // Skins are numbered on from the last ordinary mesh slot.
      TSMesh::smReadContext.meshIndex = numMeshSlots + i;
      TSMesh* mesh = TSMesh::assembleMesh(TSMesh::SkinMeshType, skip);
      if (a.failed())
        return false;
      if (mesh)
        mesh->ownerShape = this;
      if (slots && a.getBuffer()) {
        slots[numMeshSlots + i] = skip ? nullptr : mesh;
        meshes.set(slots, U32(numMeshSlots + i + 1));
      }
    }
    a.checkGuard();
    if (a.failed())
      return false;
    // Left to the second pass, since in the first the views still lie on the file's data, which
    // has to be read again unchanged.
    if (a.getBuffer() && numSkins > 0)
      fixupOldSkins(numMeshSlots, numSkins, numDetails, firstSkin, skinCount);
  }

  alphaIn.set(a.allocShape32(numDetails), U32(numDetails));
  alphaOut.set(a.allocShape32(numDetails), U32(numDetails));
  // Sized from the objects view after the skins step and not from the count in the header, so that
  // it follows the view's final length.
  objectVertexSlots.setSize(objects.size());
  for (U32 i = 0; i < objects.size(); i++)
    objectVertexSlots[i] = -1;
  return !a.failed();
}

// Runs between the two passes, on views that lie on the file's data, so a shape with bad indices
// is refused before its block is allocated. Code that indexes the arrays later relies on these
// ranges. The sums are made in 64 bits, as a start near the top of the 32-bit range would
// otherwise wrap.
bool TSShape::validate() const {
  const U32 numNodes = nodes.size(), numObjects = objects.size(), numDecals = decals.size();
  const U32 numNames = names.size(), numSubShapes = subShapeFirstNode.size();
  // The meshes view is only set in the second pass, so the number of slots comes from the per-load
  // list.
  const U32 numMeshes = TSMesh::smVertsList.size();
  const U32 numMaterials = materialList ? materialList->size() : 0;
  // A parent must come before its child, with -1 for a node that has none. This rules out cycles
  // and lets one forward walk over the nodes finish each parent before its children.
  for (U32 i = 0; i < numNodes; i++)
    if (!nameOk(nodes[i].nameIndex, numNames) || nodes[i].parentIndex < -1 ||
        nodes[i].parentIndex >= S32(i))
      return false;
  auto meshRange = [&](S32 start, S32 count) {
    return start >= 0 && count >= 0 && S64(start) + count <= S64(numMeshes);
  };
  for (U32 i = 0; i < numObjects; i++) {
    const Object& o = objects[i];
    if (!nameOk(o.nameIndex, numNames) || !meshRange(o.startMeshIndex, o.numMeshes) ||
        o.nodeIndex < -1 || o.nodeIndex >= S32(numNodes))
      return false;
  }
  for (U32 i = 0; i < numDecals; i++) {
    const Decal& d = decals[i];
    if (!nameOk(d.nameIndex, numNames) || !meshRange(d.startMeshIndex, d.numMeshes) ||
        !inRange(d.objectIndex, numObjects))
      return false;
  }
  // Unlike the other records, a frame list must have a real name, and its material slot must
  // exist.
  for (U32 i = 0; i < iflMaterials.size(); i++)
    if (!inRange(iflMaterials[i].nameIndex, numNames) ||
        !inRange(iflMaterials[i].materialSlot, numMaterials))
      return false;
  auto range = [](S32 first, S32 count, U32 size) {
    return first >= 0 && count >= 0 && S64(first) + count <= S64(size);
  };
  for (U32 s = 0; s < numSubShapes; s++)
    if (!range(subShapeFirstNode[s], subShapeNumNodes[s], numNodes) ||
        !range(subShapeFirstObject[s], subShapeNumObjects[s], numObjects) ||
        !range(subShapeFirstDecal[s], subShapeNumDecals[s], numDecals))
      return false;
  for (U32 i = 0; i < details.size(); i++)
    if (!nameOk(details[i].nameIndex, numNames) || details[i].subShape >= S32(numSubShapes))
      return false;
  // -1 is allowed. With 3 details the value may run up to 2, and a shape without details may still
  // say 0.
  if (smallestVisibleDetail < -1 ||
      smallestVisibleDetail >= S32(details.size() ? details.size() : 1))
    return false;
  // Every object and decal has its rest state first.
  if (objectStates.size() < numObjects || decalStates.size() < numDecals)
    return false;

  // Below 22 the bases still count the rest states at this point, as assembleShape takes them off
  // only in the second pass. The shift below allows for that.
  const bool old = smReadVersion < 22;
  for (U32 i = 0; i < sequences.size(); i++) {
    const Sequence& seq = sequences[i];
    if (!nameOk(seq.nameIndex, numNames) || seq.numKeyframes < 0)
      return false;
    const S64 kf = seq.numKeyframes;
    if (seq.rotationSet.end() > S32(numNodes) || seq.translationSet.end() > S32(numNodes) ||
        seq.scaleSet.end() > S32(numNodes) || seq.visibilitySet.end() > S32(numObjects) ||
        seq.frameSet.end() > S32(numObjects) || seq.materialFrameSet.end() > S32(numObjects) ||
        seq.decalSet.end() > S32(numDecals) || seq.iflSet.end() > S32(iflMaterials.size()))
      return false;
    // Keyframes: base + members x keyframes inside the array each set reads.
    auto fits = [kf](S64 base, S32 members, U32 size) {
      return members == 0 || (base >= 0 && base + S64(members) * kf <= S64(size));
    };
    const S64 shift = old ? S64(numNodes) : 0;
    const S32 rotations = seq.rotationSet.count(), translations = seq.translationSet.count();
    const S32 scales = seq.scaleSet.count();
    if (!fits(seq.baseRotation - shift, rotations, nodeRotations.size()) ||
        !fits(seq.baseTranslation - shift, translations, nodeTranslations.size()))
      return false;
    // The flags choose which scale array baseScale refers to, so it is tested only against the
    // arrays whose flag is set.
    if ((seq.flags & ShapeScaleUniform) && !fits(seq.baseScale, scales, nodeUniformScales.size()))
      return false;
    if ((seq.flags & ShapeScaleAligned) && !fits(seq.baseScale, scales, nodeAlignedScales.size()))
      return false;
    if ((seq.flags & ShapeScaleArbitrary) &&
        (!fits(seq.baseScale, scales, nodeArbitraryScaleFactors.size()) ||
         !fits(seq.baseScale, scales, nodeArbitraryScaleRotations.size())))
      return false;
    S32 objectMembers = seq.visibilitySet.count();
    if (seq.frameSet.count() > objectMembers)
      objectMembers = seq.frameSet.count();
    if (seq.materialFrameSet.count() > objectMembers)
      objectMembers = seq.materialFrameSet.count();
    if (!fits(seq.baseObjectState, objectMembers, objectStates.size()) ||
        !fits(seq.baseDecalState, seq.decalSet.count(), decalStates.size()))
      return false;
    if (seq.numTriggers < 0 ||
        (seq.numTriggers > 0 &&
         (seq.firstTrigger < 0 || S64(seq.firstTrigger) + seq.numTriggers > S64(triggers.size()))))
      return false;
    // For older versions assembleShape has already checked the ground frames against the node
    // keyframes, and groundTranslations is still empty here.
    if (!old && (seq.numGroundFrames < 0 ||
                 (seq.numGroundFrames > 0 &&
                  (seq.firstGroundFrame < 0 ||
                   S64(seq.firstGroundFrame) + seq.numGroundFrames >
                       S64(groundTranslations.size())))))
      return false;
  }
  return true;
}

// ---- read -------------------------------------------------------------------------------------

bool TSShape::read(Stream* s) {
  // Taken before any frame memory is used, so that setting it back on every later way out returns
  // all of it.
  const U32 mark = FrameAllocator::getWaterMark();
  U32 word = 0;
  if (!s->read(&word)) {
    badFile();
    return false;
  }
  // The word 0x00030018 gives version 24 and exporter version 3. An upper half of 0xFFFF gives -1,
  // because it goes through S16. smReadVersion is static and steers all the reading code below, so
  // it must be set first and only one shape can be read at a time.
  smReadVersion = S32(word & 0xFF);
  exporterVersion = S32(S16(U16(word >> 16)));
  if (smReadVersion > smVersion) {
    Con::errorf(ConsoleLogEntry::General,
                "Error: attempt to load a version %i dts-shape, can currently only load version "
                "%i and before.",
                smReadVersion, smVersion);
    return false;
  }
  readVersion = smReadVersion;
  Vector<S32> old32;
  Vector<S16> old16;
  Vector<S8> old8;
  // Before version 19 readOldShape supplies the three areas as separate arrays. They have to stay
  // alive through both passes, since the views of the first point into them.
  if (smReadVersion < 19) {
    Con::printf("... Shape with old version.");
    if (!readOldShape(s, old32, old16, old8)) {
      sequences.clear();
      delete materialList;
      materialList = nullptr;
      badFile();
      return false;
    }
    alloc.setRead(old32.address(), old16.address(), old8.address(), true, old32.size(),
                  old16.size(), old8.size());
    bool ok = assembleShape() && validate();
    if (ok) {
      alloc.doAlloc();
      alloc.setRead(old32.address(), old16.address(), old8.address(), false, old32.size(),
                    old16.size(), old8.size());
      ok = assembleShape();
      // The block is taken over even if the second pass failed, so that finishRead can release it
      // along with the rest.
      memoryBlock = alloc.takeBuffer();
    }
    return finishRead(ok, mark);
  }
  U32 sizeAll = 0, start16 = 0, start8 = 0;
  s->read(&sizeAll);
  s->read(&start16);
  s->read(&start8);
  if (s->getStatus() != Stream::Ok) {
    badFile();
    return false;
  }
  // The areas come whole into frame memory: they must be in the stream and fit its free space.
  const U32 left = s->getStreamSize() - s->getPosition();
  const U32 frameFree = FrameAllocator::getHighWaterMark() - FrameAllocator::getWaterMark();
  // Dividing the space instead of multiplying the size keeps a huge sizeAll from wrapping.
  // frameFree is tested against 4 before 4 is subtracted for the same reason. A sizeAll of 1000
  // words needs 4004 free bytes.
  if (start16 > start8 || start8 > sizeAll || sizeAll > left / 4 || frameFree < 4 ||
      sizeAll > (frameFree - 4) / 4) {
    badFile();
    return false;
  }
  S32* area = static_cast<S32*>(FrameAllocator::alloc(sizeAll * 4));
  bool ok = sizeAll == 0 || s->readFully(sizeAll * 4, area);

  // Sequences: every record takes at least 99 bytes (124 from version 22).
  U32 numSequences = 0;
  ok = ok && s->read(&numSequences);
  // From 22 on a record has 15 fields of 4 bytes and 8 sets of at least 8 bytes: 60 + 64 = 124.
  // From 19 to 21 it has 12 such fields, 3 single bytes and 6 sets: 48 + 3 + 48 = 99. The check
  // keeps a false count from sizing the array.
  const U32 minRecord = smReadVersion >= 22 ? 124 : 99;
  ok = ok && numSequences <= (s->getStreamSize() - s->getPosition()) / minRecord;
  if (ok) {
    sequences.setSize(numSequences);
    for (U32 i = 0; i < numSequences && ok; i++) {
      // Constructs each record in place, so that fields its version does not store, such as
      // scaleSet below 22, start with the constructor's values.
      new (&sequences[i]) Sequence();
      ok = sequences[i].read(s, true);
    }
  }
  if (ok) {
    // Sequences and materials lie behind the areas in the stream but are read before assembly,
    // because assembleShape needs the sequences for old ground frames and the material count for
    // the meshes.
    delete materialList;
    materialList = new TSMaterialList;
    ok = materialList->read(*s);
  }
  if (!ok) {
    sequences.clear();
    FrameAllocator::setWaterMark(mark);
    badFile();
    return false;
  }

  // The starts count 32-bit words from the beginning of the areas. With sizeAll 100, start16 80
  // and start8 95 there are 80 words, 30 16-bit values and 20 bytes.
  S32* buff32 = area;
  S16* buff16 = reinterpret_cast<S16*>(area + start16);
  S8* buff8 = reinterpret_cast<S8*>(area + start8);
  const U32 size32 = start16, size16 = (start8 - start16) * 2, size8 = (sizeAll - start8) * 4;
  // Swapped once, in place, before the first pass, so both passes see host order. The byte area
  // needs no swap.
  if (hostSwapsBytes()) {
    swap32(buff32, size32);
    swap16(buff16, size16);
  }

  alloc.setRead(buff32, buff16, buff8, true, size32, size16, size8);
  ok = assembleShape() && validate();
  if (ok) {
    alloc.doAlloc();
    alloc.setRead(buff32, buff16, buff8, false, size32, size16, size8);
    ok = assembleShape();
    memoryBlock = alloc.takeBuffer();
  }
  return finishRead(ok, mark);
}

// The common end of both ways of reading, after the passes have run. mark must be the level taken
// before the read began. By now a good shape keeps nothing in the frame memory, as its records are
// in the block or in its own arrays.
bool TSShape::finishRead(bool ok, U32 mark) {
  FrameAllocator::setWaterMark(mark);
  // The per-load lists point into the areas (and the skipped meshes' scratch) just given back.
  TSMesh::clearLoadLists();
  if (!ok) {
    releaseBlock();
    // Drops whatever block the alloc still holds and clears its cursors, which point into areas
    // that are gone.
    alloc.setRead(nullptr, nullptr, nullptr, true, 0, 0, 0);
    sequences.clear();
    names.clear();
    delete materialList;
    materialList = nullptr;
    badFile();
    return false;
  }
  if (smInitOnRead)
    init();
  return true;
}

// ---- write --------------------------------------------------------------------------------------

void TSShape::disassembleShape() {
  // The mirror image of assembleShape for the newest version: the same values and the same guards
  // in the same order. A change to one must be made in the other. What only old versions have,
  // such as the skin count and the mesh index list, is left out.
  TSShapeAlloc& a = alloc;
  a.set32(S32(nodes.size()));
  a.set32(S32(objects.size()));
  a.set32(S32(decals.size()));
  a.set32(S32(subShapeFirstNode.size()));
  a.set32(S32(iflMaterials.size()));
  a.set32(S32(nodeRotations.size()));
  a.set32(S32(nodeTranslations.size()));
  a.set32(S32(nodeUniformScales.size()));
  a.set32(S32(nodeAlignedScales.size()));
  a.set32(S32(nodeArbitraryScaleFactors.size()));
  a.set32(S32(groundTranslations.size()));
  a.set32(S32(objectStates.size()));
  a.set32(S32(decalStates.size()));
  a.set32(S32(triggers.size()));
  a.set32(S32(details.size()));
  a.set32(S32(meshes.size()));
  a.set32(S32(names.size()));
  // Stored as an integer (a read one always fits; a set one is held to the S32 range, NaN
  // stored as S32_MIN as the console's conversion gives it).
  const F32 svs = smallestVisibleSize;
  // NaN is the one value unequal to itself. 2147483520 is the largest F32 below 2^31, so every
  // value that reaches the plain conversion fits an S32.
  a.set32(svs != svs              ? S32_MIN
          : svs >= 2147483520.0f  ? 0x7FFFFFFF
          : svs <= -2147483648.0f ? S32(-0x7FFFFFFF - 1)
                                  : S32(svs));
  a.set32(smallestVisibleDetail);
  a.setGuard();

  // The order is the one in which assembleShape picks header[0] to header[10] apart.
  const F32 header[11] = {radius,       secondRadius, center.x,     center.y,
                          center.z,     bounds.min.x, bounds.min.y, bounds.min.z,
                          bounds.max.x, bounds.max.y, bounds.max.z};
  a.copyToBuffer32(reinterpret_cast<const S32*>(header), 11);
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(nodes.address()), S32(nodes.size() * 5));
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(objects.address()), S32(objects.size() * 6));
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(decals.address()), S32(decals.size() * 5));
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(iflMaterials.address()),
                   S32(iflMaterials.size() * 5));
  a.setGuard();
  const S32 numSubShapes = S32(subShapeFirstNode.size());
  a.copyToBuffer32(subShapeFirstNode.address(), numSubShapes);
  a.copyToBuffer32(subShapeFirstObject.address(), numSubShapes);
  a.copyToBuffer32(subShapeFirstDecal.address(), numSubShapes);
  a.setGuard();
  a.copyToBuffer32(subShapeNumNodes.address(), numSubShapes);
  a.copyToBuffer32(subShapeNumObjects.address(), numSubShapes);
  a.copyToBuffer32(subShapeNumDecals.address(), numSubShapes);
  a.setGuard();

  // Expands a stored rotation back to the four 16-bit values the file uses, by way of a QuatF,
  // since the reader converts in the other direction.
  auto putQuat8 = [&](const Quat8& q8) {
    QuatF q;
    Quat16 q16;
    q16.set(*q8.getQuatF(&q));
    a.set16(q16.x);
    a.set16(q16.y);
    a.set16(q16.z);
    a.set16(q16.w);
  };
  // Each area keeps its own order. Exchanging a 16-bit copy with a neighbouring 32-bit one between
  // two guards changes nothing in the file, but exchanging two 32-bit ones breaks the reader.
  a.copyToBuffer16(reinterpret_cast<const S16*>(defaultRotations.address()),
                   S32(defaultRotations.size() * 4));
  a.copyToBuffer32(reinterpret_cast<const S32*>(defaultTranslations.address()),
                   S32(defaultTranslations.size() * 3));
  for (U32 i = 0; i < nodeRotations.size(); i++)
    putQuat8(nodeRotations[i]);
  a.copyToBuffer32(reinterpret_cast<const S32*>(nodeTranslations.address()),
                   S32(nodeTranslations.size() * 3));
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(nodeUniformScales.address()),
                   S32(nodeUniformScales.size()));
  a.copyToBuffer32(reinterpret_cast<const S32*>(nodeAlignedScales.address()),
                   S32(nodeAlignedScales.size() * 3));
  a.copyToBuffer32(reinterpret_cast<const S32*>(nodeArbitraryScaleFactors.address()),
                   S32(nodeArbitraryScaleFactors.size() * 3));
  a.copyToBuffer16(reinterpret_cast<const S16*>(nodeArbitraryScaleRotations.address()),
                   S32(nodeArbitraryScaleRotations.size() * 4));
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(groundTranslations.address()),
                   S32(groundTranslations.size() * 3));
  for (U32 i = 0; i < groundRotations.size(); i++)
    putQuat8(groundRotations[i]);
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(objectStates.address()),
                   S32(objectStates.size() * 3));
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(decalStates.address()), S32(decalStates.size()));
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(triggers.address()), S32(triggers.size() * 2));
  a.setGuard();
  a.copyToBuffer32(reinterpret_cast<const S32*>(details.address()), S32(details.size() * 7));
  a.setGuard();

  for (U32 i = 0; i < meshes.size(); i++) {
    // A slot claimed by both an object and a decal counts as the object's.
    const bool inDecal = !meshInObject(S32(i)) && meshInDecal(S32(i));
    TSMesh* mesh = meshes[i];
    // A decal's slot holds a decal mesh; a mesh of no object or decal keeps its own kind (as a
    // decal it would make the written file unreadable).
    const U32 type = !mesh ? U32(TSMesh::NullMeshType)
                     : inDecal ? U32(TSMesh::DecalMeshType)
                               : mesh->getMeshType();
    // A null mesh leaves only its type word, so the slots behind it keep their numbers.
    a.set32(S32(type));
    if (mesh && type == TSMesh::DecalMeshType)
      asDecalMesh(mesh)->disassemble();
    else if (mesh)
      mesh->disassemble();
  }
  a.setGuard();

  for (U32 i = 0; i < names.size(); i++) {
    // A null name is written as a lone zero byte. Leaving it out would shift the index of every
    // name after it.
    const char* name = names[i] ? names[i] : "";
    a.copyToBuffer8(reinterpret_cast<const S8*>(name), S32(strlen(name) + 1));
  }
  a.setGuard();
}

// Everything is gathered in the alloc's buffers first, because the area sizes stand in front of
// the data and are known only at the end. The version written is always smVersion, whatever the
// shape was read from.
void TSShape::write(Stream* s) {
  s->write(U32(smVersion) | (U32(exporterVersion) << 16));
  alloc.setWrite();
  disassembleShape();
  // Pads of the 16-bit and byte areas are zeros.
  const U32 words32 = U32(alloc.getBufferSize32());
  // Both areas are rounded up to whole words: 5 16-bit values take 3 words with 1 pad, 9 bytes
  // take 3 words with 3 pads. The loops below add the pads, so the buffers really hold the lengths
  // written later.
  const U32 words16 = (U32(alloc.getBufferSize16()) + 1) / 2;
  const U32 words8 = (U32(alloc.getBufferSize8()) + 3) / 4;
  while (U32(alloc.getBufferSize16()) < words16 * 2)
    alloc.set16(0);
  while (U32(alloc.getBufferSize8()) < words8 * 4)
    alloc.set8(0);
  s->write(words32 + words16 + words8);
  s->write(words32);
  s->write(words32 + words16);
  // Swaps the buffers in place, after the pads are in and the sizes taken. Their contents are
  // useless to the host from then on and are freed at the end.
  if (hostSwapsBytes()) {
    swap32(alloc.getBuffer32(), words32);
    swap16(alloc.getBuffer16(), words16 * 2);
  }
  s->write(words32 * 4, alloc.getBuffer32());
  s->write(words16 * 4, alloc.getBuffer16());
  s->write(words8 * 4, alloc.getBuffer8());
  s->write(U32(sequences.size()));
  for (U32 i = 0; i < sequences.size(); i++)
    sequences[i].write(s, true);
  if (materialList) {
    materialList->write(*s);
  } else {
    // Only a converted old shape can lack its list: an empty one keeps the file readable.
    s->write(U8(1));
    s->write(U32(0));
  }
  alloc.freeBuffers();
}

// count16 is given in 32-bit words, hence twice as many 16-bit values. Bytes have no order to fix.
void TSShape::fixEndian(S32* buff32, S16* buff16, S8*, S32 count32, S32 count16, S32) {
  swap32(buff32, U32(count32));
  swap16(buff16, U32(count16) * 2);
}

// ---- names --------------------------------------------------------------------------------------

S32 TSShape::readName(Stream* s, bool addName) {
  // A name is stored as its length and then its characters, without a terminator. A length of 0 or
  // above 255 and a short read all give -1. The limit of 255 leaves room in the buffer for the
  // zero added below.
  U32 length = 0;
  if (!s->read(&length) || length == 0 || length > 255)
    return -1;
  char buffer[256];
  if (!s->readFully(length, buffer))
    return -1;
  buffer[length] = 0;
  // An existing name is reused, so names holds no second copy. An unknown one is added only if the
  // caller asks for it, and otherwise the result stays -1.
  S32 index = findName(buffer);
  if (index < 0 && addName && StringTable) {
    names.push_back(StringTable->insert(buffer, false));
    index = S32(names.size()) - 1;
  }
  return index;
}

// An index without a name is written as length 0, which readName turns back into -1.
void TSShape::writeName(Stream* s, S32 nameIndex) {
  const char* name = getName(nameIndex);
  if (!name)
    name = "";
  const U32 length = U32(strlen(name));
  s->write(length);
  if (length)
    s->write(length, name);
}

// ---- frame lists ------------------------------------------------------------------------------

void TSShape::readIflMaterials(const char* shapeFolder) {
  // The frames are appended to the material list, so a second run would add them all again. The
  // flag set at the end prevents that.
  if (shapeFlags & ShapeIflRead)
    return;
  for (U32 i = 0; i < iflMaterials.size(); i++) {
    IflMaterial& ifl = iflMaterials[i];
    // The frames of this list are appended from here on, so its materials and its end times each
    // form one unbroken run, starting at these two indices.
    ifl.firstFrame = S32(materialList ? materialList->size() : 0);
    ifl.firstFrameTimeIndex = S32(iflFrameEndTimes.size());
    ifl.numFrames = 0;
    S64 ticks = 0;  // a file's counts can add up beyond 32 bits
    const char* stored = getName(ifl.nameIndex);
    if (!stored || !materialList)
      continue;
    // Backslashes become slashes in the name table (as a new interned name: interned text is
    // never changed in place).
    char fileName[256];
    dSprintf(fileName, sizeof(fileName), "%s", stored);
    bool changed = false;
    for (char* c = fileName; *c; c++)
      if (*c == '\\') {
        *c = '/';
        changed = true;
      }
    if (changed && StringTable)
      names[ifl.nameIndex] = StringTable->insert(fileName, false);
    char path[256];
    if (shapeFolder)
      dSprintf(path, sizeof(path), "%s/%s", shapeFolder, fileName);
    else
      dSprintf(path, sizeof(path), "%s", fileName);
    Stream* stream = ResourceManager ? ResourceManager->openStream(path, true) : nullptr;
    if (!stream || stream->getStatus() != Stream::Ok) {
      // Without a readable list the entry has no frames and falls back to the material it would
      // have animated.
      ifl.firstFrame = ifl.materialSlot;
      if (stream)
        ResourceManager->closeStream(stream);
      continue;
    }
    while (stream->getStatus() == Stream::Ok) {
      U8 line[512];
      stream->readLine(line, sizeof(line));
      // The end of the stream is accepted, because a last line without a line break still holds a
      // frame. The loop condition ends the loop after it.
      if (stream->getStatus() != Stream::Ok && stream->getStatus() != Stream::EOS)
        break;
      // "name [count]": tabs count as spaces, the name is cut at its first '.'. A line whose
      // name is empty after the cut (".png 2") names no texture and is skipped like a blank one.
      char* p = reinterpret_cast<char*>(line);
      // For example "flame01.png 3" becomes the name "flame01" with a count of 3.
      for (char* c = p; *c; c++)
        if (*c == '\t')
          *c = ' ';
      while (*p == ' ')
        p++;
      char* name = p;
      while (*p && *p != ' ')
        p++;
      // Remembered before the separator is overwritten with the terminator, because p + 1 may be
      // read only if the line went on after the name.
      const bool more = *p != 0;
      *p = 0;
      if (char* dot = strchr(name, '.'))
        *dot = 0;
      if (!name[0])
        continue;
      // A missing, zero or negative count holds the frame for one tick.
      S32 count = more ? dAtoi(p + 1) : 0;
      if (count <= 0)
        count = 1;
      materialList->push_back(name, TSMaterialList::MaterialIflFrame);
      ticks += count;
      // End times add up within one list, at 30 ticks a second. Counts of 2 and 3 give about 0.067
      // and 0.167 seconds.
      iflFrameEndTimes.push_back(F32(ticks) * 0.033333335f);
      ifl.numFrames++;
    }
    ResourceManager->closeStream(stream);
  }
  // Comes after the loop, when the material list has all its frames.
  initMaterialList();
  shapeFlags |= ShapeIflRead;
}

// Standard meshes: assembly from the shape file's areas, the load-time regrouping of primitives,
// the material set, bounds and polygon counts, and the writer's mirror of assembly.
#include "shapes/tsMesh.h"

#include <math.h>
#include <string.h>

#include <new>

#include "core/frameAllocator.h"
#include "graphics/wiigl.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsSkinMesh.h"
#include "shapes/tsSortedMesh.h"

// The load lists are indexed by mesh number within the shape being read. assemble() looks up a
// parent's arrays here by shareParent, so a parent's entries must be in place before a mesh that
// shares with it is read. The parent number is checked against smVertsList alone, so the lists
// have to grow together.
Vector<ToolVector<TSVert>> TSMesh::smVertsList;
Vector<ToolVector<Point2F>> TSMesh::smTVertsList;
Vector<ToolVector<U8>> TSMesh::smEncodedNormsList;
// True for a mesh whose data is in the shape's block: a mesh sharing with it may then point at
// that data instead of copying it.
Vector<bool> TSMesh::smDataCopied;
F32 TSMesh::overrideFadeVal = 1.0f;
// Takes precedence over smUseOneStrip when both are set; with neither, strips stay separate.
bool TSMesh::smUseTriangles = false;
bool TSMesh::smUseOneStrip = false;
// The fewest triangles a strip must have to stay a strip. The tests compare the index count with
// this value plus 2, so at 1 a strip of three indices is kept, and at 4 a strip of five is unwound
// while one of six is kept.
S32 TSMesh::smMinStripSize = 1;
S32 TSMesh::vertexCount = 0;
Point3F TSMesh::smU8ToNormalTable[256];
TSMesh::ReadContext TSMesh::smReadContext;

namespace {

// Stands for the material word before the first primitive, so that the first one counts as a
// change and opens its own output.
constexpr S32 kNoMaterialSentinel = -99999;
// Cleared from a strip's material word when its triangles are written out as a plain list.
constexpr U32 kStripBit = 0x40000000;

// Keeps the bit pattern instead of converting the number: 0x3F800000 gives 1.0. The copy through
// memcpy avoids reading an S32 object through an F32 pointer, which the language does not allow.
F32 bitsToFloat(S32 bits) {
  F32 f;
  memcpy(&f, &bits, 4);
  return f;
}

// The inverse of bitsToFloat, used by disassemble() to put floats into the 32-bit area.
S32 floatToBits(F32 f) {
  S32 bits;
  memcpy(&bits, &f, 4);
  return bits;
}

// The encoded-normal table: the five entries the file format fixes, the rest a Fibonacci
// spiral over the sphere (nothing decodes the codes stored in files; only encodeNormal reads it).
void fillNormalTable() {
  // Both the constructor and encodeNormal() call this, so the table is there whichever comes
  // first; later calls return at once.
  static bool filled = false;
  if (filled)
    return;
  filled = true;
  for (int i = 0; i < 256; i++) {
    // The heights are the middles of 256 equal slices, from 0.99609 at i = 0 down to -0.99609 at i
    // = 255. They never reach 1 or -1, so r stays above zero.
    const F32 z = 1.0f - (2.0f * F32(i) + 1.0f) / 256.0f;
    const F32 r = sqrtf(1.0f - z * z);
    const F32 phi = 2.39996323f * F32(i);
    TSMesh::smU8ToNormalTable[i] = Point3F(r * cosf(phi), r * sinf(phi), z);
  }
  // The fixed entries must be stored after the loop, which would otherwise overwrite them.
  TSMesh::smU8ToNormalTable[0] = Point3F(0.565061f, -0.270644f, -0.779396f);
  TSMesh::smU8ToNormalTable[1] = Point3F(-0.309804f, -0.731114f, 0.607860f);
  TSMesh::smU8ToNormalTable[2] = Point3F(-0.867412f, 0.472957f, 0.154619f);
  TSMesh::smU8ToNormalTable[10] = Point3F(-0.940195f, 0.304490f, -0.152706f);
  TSMesh::smU8ToNormalTable[255] = Point3F(0.194979f, -0.059120f, 0.979024f);
}

// Output of the regrouping modes: counts always, records and indices when given.
// Output of the regrouping modes: counts always, records and indices when given. Indices are
// only ever added to the primitive opened last.
struct PrimWriter {
  TSDrawPrimitive* prims;
  S16* indices;
  S32 numPrims = 0;
  S32 numIndices = 0;
  // Where the open primitive begins. Keeping it here lets add() work out the length without a
  // record, so the counting call finds the same overflows as the writing call.
  S32 openFirst = 0;
  bool fits = true;

  // The start is stored as an S16, so a primitive that would begin past 32767 clears fits.
  // Counting still goes on, and the regrouping mode returns fits to its caller at the end.
  S32 open(U32 materialWord) {
    if (numIndices > 0x7FFF)
      fits = false;
    openFirst = numIndices;
    if (prims) {
      prims[numPrims].firstIndex = S16(numIndices);
      prims[numPrims].indexCount = 0;
      prims[numPrims].materialWord = materialWord;
    }
    return numPrims++;
  }
  // The length is recomputed from openFirst each time: for a primitive opened at 12, the third
  // index makes numIndices 15 and indexCount 3. An index added to an earlier primitive would
  // therefore get a wrong length and lie outside that primitive's range.
  void add(S32 prim, S16 index) {
    if (indices)
      indices[numIndices] = index;
    numIndices++;
    const S32 count = numIndices - openFirst;
    if (count > 0x7FFF)
      fits = false;
    if (prims)
      prims[prim].indexCount = S16(count);
  }
  void addAll(S32 prim, const S16* src, S32 n) {
    for (S32 i = 0; i < n; i++)
      add(prim, src[i]);
  }
};

// One list serves all three regrouping modes and keeps its contents between calls, so each mode
// clears it before filling it.
Vector<S16>& pendingTris() {
  static Vector<S16> pending;
  return pending;
}

// A type field of zero means separate triangles; any other value is walked as a strip by the
// regrouping modes.
bool isTriangleList(S32 materialWord) { return (U32(materialWord) & TSDrawPrimitive::TypeMask) == 0; }

// Data a mesh shares with an earlier mesh of the shape: a new block of `n` elements in the shape
// holding a copy of the parent's (left zeroed when the parent has none), or null when the
// shape's area is full. S32 and S8 elements, from the shape's 32- and 8-bit areas.
template <class T> T* copyOfParent(const void* parent, S32 n) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 1, "the shape has 32- and 8-bit areas");
  T* copy;
  if constexpr (sizeof(T) == 4)
    copy = TSShape::alloc.allocShape32(n);
  else
    copy = TSShape::alloc.allocShape8(n);
  if (copy && parent)
    memcpy(static_cast<void*>(copy), parent, sizeof(T) * size_t(n));
  return copy;
}

// The shared-data rule of the readers: a mesh of its own (parentMesh < 0) reads its data from the
// file (only passed over when skipping); a mesh sharing with a parent takes the parent's array as
// it is when skipping or when `reuseCopied` and the parent's data is in the shape already, and a
// copy of it otherwise.
template <class T>
T* sharedData(S32 parentMesh, S32 size, T** source, bool skip, bool reuseCopied) {
  TSShapeAlloc& alloc = TSShape::alloc;
  if (parentMesh < 0) {
    if constexpr (sizeof(T) == 4)
      return skip ? alloc.getPointer32(size) : alloc.copyToShape32(size);
    else
      return skip ? alloc.getPointer8(size) : alloc.copyToShape8(size);
  }
  // parentMesh is used as an index without a check, so the caller must already have established
  // that it names an earlier mesh with an entry in source.
  if (skip || (reuseCopied && TSMesh::smDataCopied[parentMesh]))
    return source[parentMesh];
  return copyOfParent<T>(source[parentMesh], size);
}

}  // namespace

// Adds to out without clearing it, which lets the strip modes gather several short strips in one
// pending list.
void unwindStrip(const S16* indices, S32 numElements, Vector<S16>& out) {
  forEachStripTriangle(indices, numElements, true, [&](S16 a, S16 b, S16 c) {
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
  });
}

// ---- display lists ----------------------------------------------------------------------------

void TSDisplayListHeader::reset(U32 n) {
  // The old lists are deleted before the array is resized, while their names are still known.
  // Afterwards there are n + 1 slots, all 0, which means no list: reset(3) gives four.
  for (U32 i = 0; i < lists.size(); i++)
    if (lists[i])
      wiiglDeleteLists(lists[i], 1);
  if (extraList)
    wiiglDeleteLists(extraList, 1);
  extraList = 0;
  lists.setSize(n + 1);
  for (U32 i = 0; i < lists.size(); i++)
    lists[i] = 0;
}

TSDisplayListHeader::~TSDisplayListHeader() {
  for (U32 i = 0; i < lists.size(); i++)
    if (lists[i])
      wiiglDeleteLists(lists[i], 1);
  if (extraList)
    wiiglDeleteLists(extraList, 1);
}

// ---- construction -----------------------------------------------------------------------------

TSMesh::TSMesh() { fillNormalTable(); }

// Takes back what assemble() added to the running total.
TSMesh::~TSMesh() { vertexCount -= S32(vertexArray.size()); }

// Brings a reused scratch record back to its starting state. Without the clearing of uvSets,
// setUVs(1) in assemble() would find the previous mesh's set and refuse the new one; without the
// reset of typeAndFlags, the previous mesh's flags would stay, because assemble() only adds bits.
void TSMesh::resetScratch(U32 kind) {
  ownerShape = nullptr;
  usedMaterials.release();
  typeAndFlags = kind;
  shareParent = -1;
  vertexFrames = texCoordFrames = vertsInFrame = 0;
  vertexArray.set(nullptr, 0);
  drawPrims.set(nullptr, 0);
  normalCodes.set(nullptr, 0);
  indexArray.set(nullptr, 0);
  mergeTargets.set(nullptr, 0);
  uvSets.clear();
  hullNormals.clear();
  hullConstants.clear();
  hullMaterials.clear();
  hullPlanesPerFrame = 0;
  mergeSaveStart = 0;
}

// Entries may point at vertices in frame scratch memory, which is given back after the pass, so
// they must not be used once the load is over.
void TSMesh::clearLoadLists() {
  smVertsList.clear();
  smTVertsList.clear();
  smEncodedNormsList.clear();
  smDataCopied.clear();
}

// A type of NullMeshType or above gives null and reads nothing from the areas. Types below it that
// have no case of their own are read as standard meshes.
TSMesh* TSMesh::assembleMesh(U32 meshType, bool skip) {
  if (meshType >= NullMeshType)
    return nullptr;
  switch (meshType) {
  case DecalMeshType:
    return asMeshSlot(TSDecalMesh::assembleDecal(skip));
  case SortedMeshType:
    return assembleKind<TSSortedMesh>(skip);
  case SkinMeshType:
    return assembleKind<TSSkinMesh>(skip);
  default:
    return assembleKind<TSMesh>(skip);
  }
}

// A mesh of class Kind placed in the block, or the kind's scratch record for a skipped mesh (and
// in the counting pass), then read.
template <class Kind> TSMesh* TSMesh::assembleKind(bool skip) {
  TSShapeAlloc& alloc = TSShape::alloc;
  // One scratch record for each Kind, made on first need and then reused, so a mesh returned from
  // it holds its contents only until the next scratch mesh of that kind is read.
  static Kind* scratch = nullptr;
  // Rounded up to whole 32-bit words: a record of 130 bytes would take 33.
  constexpr S32 words = S32((sizeof(Kind) + 3) / 4);
  Kind* mesh;
  alloc.alignPointer();
  // A request for zero words gives null while there is no block, which is how the counting pass is
  // recognised.
  if (skip || !alloc.allocShape32(0)) {
    if (!scratch)
      scratch = new Kind;
    scratch->resetScratch(scratch->getMeshType());
    // Room is asked for although the scratch record is used, so that the counting pass and the
    // copying pass ask for the same amount. For the same reason this comes before skip mode is
    // set.
    alloc.allocShape32(words);
    mesh = scratch;
  } else {
    void* room = alloc.allocShape32(words);
    if (!room)
      return nullptr;
    // The mesh lives inside the shape's block, so it must be ended by a destructor call and never
    // by delete.
    mesh = new (room) Kind;
  }
  // A skipped mesh still runs assemble(), because its data has to be passed over for the next mesh
  // to start at the right place. assemble() reports errors through alloc.fail() and plain returns,
  // so skip mode is switched off again on every path.
  alloc.setSkipMode(skip);
  mesh->assemble(skip);
  alloc.setSkipMode(false);
  // Files below 19 carry no mesh bounds: computed from the vertices once they are in place.
  if (TSShape::smReadVersion < 19 && !skip && alloc.getBuffer() && !alloc.failed() &&
      mesh->getMeshType() != TSMesh::DecalMeshType)
    mesh->computeBounds();
  return mesh;
}

// ---- assembly ---------------------------------------------------------------------------------

void TSMesh::assemble(bool skip) {
  // The order of the reads below is the file format, and disassemble() must follow it. Data is
  // taken from separate 32-, 16- and 8-bit areas, so an array that is not kept must still be
  // passed over in its own area. An early return leaves the mesh partly filled, and the caller
  // learns of it only from alloc.failed().
  TSShapeAlloc& alloc = TSShape::alloc;
  const S32 version = TSShape::smReadVersion;
  const S32 self = smReadContext.meshIndex;

  alloc.checkGuard();
  vertexFrames = alloc.get32();
  texCoordFrames = alloc.get32();
  shareParent = alloc.get32();
  S32 header[10];
  alloc.get32(header, 10);
  boundsBox = Box3F(bitsToFloat(header[0]), bitsToFloat(header[1]), bitsToFloat(header[2]),
                    bitsToFloat(header[3]), bitsToFloat(header[4]), bitsToFloat(header[5]));
  boundsCenter = Point3F(bitsToFloat(header[6]), bitsToFloat(header[7]), bitsToFloat(header[8]));
  boundsRadius = bitsToFloat(header[9]);
  const S32 numVerts = alloc.get32();
  if (alloc.failed())
    return;
  // A mesh with its own vertices needs six words for each, three for the position here and three
  // for the normal further on: 100 vertices need 600 words left. A sharing mesh stores none, but
  // must name an earlier mesh with the same vertex count.
  const bool shared = shareParent >= 0;
  // Counts bounded by the 32-bit area (three words a vertex) before anything is multiplied.
  if (numVerts < 0 || vertexFrames < 0 || texCoordFrames < 0 || shareParent < -1 ||
      U64(numVerts) * (shared ? 0 : 6) > alloc.left32() ||
      (shared && (shareParent >= self || U32(shareParent) >= smVertsList.size() ||
                  smVertsList[shareParent].size() != U32(numVerts)))) {
    alloc.fail();
    return;
  }
  vertexCount += numVerts;

  const F32* positions = nullptr;
  // Only a pointer is kept for now: the normals come after the texture coordinates, and the two
  // can be joined into TSVert records only when both are known.
  if (!shared)
    positions = reinterpret_cast<const F32*>(alloc.getPointer32(3 * numVerts));

  const S32 numTVerts = alloc.get32();
  if (alloc.failed() || numTVerts < 0 || (!shared && U64(numTVerts) * 2 > alloc.left32()) ||
      (shared && smTVertsList[shareParent].size() != U32(numTVerts))) {
    alloc.fail();
    return;
  }
  ToolVector<Point2F> tverts;
  if (!shared) {
    S32* coords = skip ? alloc.getPointer32(2 * numTVerts) : alloc.copyToShape32(2 * numTVerts);
    tverts.set(coords, U32(numTVerts));
  } else {
    const ToolVector<Point2F>& parent = smTVertsList[shareParent];
    // A skin mesh gets its own copy of the coordinates even when the parent's are already in the
    // block; other kinds then share them.
    if (!skip && (!smDataCopied[shareParent] || getMeshType() == SkinMeshType)) {
      tverts.set(copyOfParent<S32>(parent.address(), 2 * numTVerts), U32(numTVerts));
    } else {
      tverts.set(parent.address(), U32(numTVerts));
    }
  }
  // Set 1 holds the coordinates from the file; disassemble() asks for the same number.
  setUVs(1, tverts);

  const F32* normals = nullptr;
  if (!shared) {
    normals = reinterpret_cast<const F32*>(alloc.getPointer32(3 * numVerts));
    // Versions above 21 carry one code byte for each vertex. The bytes are passed over and not
    // kept.
    if (version > 21)
      alloc.getPointer8(numVerts);
  }
  // Only the size means anything here: the address is null, and the size later decides whether the
  // NormalCodes flag is set. The elements must not be read.
  normalCodes.set(nullptr, version > 21 ? U32(numVerts) : 0);
  if (alloc.failed())
    return;

  if (shared) {
    const ToolVector<TSVert>& parent = smVertsList[shareParent];
    // Six words make one TSVert, a position and a normal. Once the parent's vertices are in the
    // block, this mesh points at the same ones, so changing them changes both meshes.
    if (!skip && !smDataCopied[shareParent]) {
      vertexArray.set(reinterpret_cast<TSVert*>(copyOfParent<S32>(parent.address(), 6 * numVerts)),
                      U32(numVerts));
    } else {
      vertexArray.set(parent.address(), U32(numVerts));
    }
  } else if (skip) {
    // A skipped mesh takes no room in the block, but a built mesh later in the file may share
    // its vertices: in the copying pass they are kept in the reader's frame scratch memory, which
    // the reader gives back after the pass.
    TSVert* verts = nullptr;
    if (alloc.getBuffer() && numVerts > 0) {
      const U32 bytes = U32(sizeof(TSVert)) * U32(numVerts);
      // The room is checked before allocating, so a mesh too large for what is left of the scratch
      // memory ends the load through fail().
      if (FrameAllocator::getHighWaterMark() - FrameAllocator::getWaterMark() < bytes + 4) {
        alloc.fail();
        return;
      }
      verts = static_cast<TSVert*>(FrameAllocator::alloc(bytes));
      for (S32 i = 0; i < numVerts; i++) {
        verts[i].vertPoint = Point3F(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        verts[i].vertNormal = Point3F(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
      }
    }
    // In the counting pass the address is null but the size is still set, because a later mesh
    // that shares these vertices has its count compared with it.
    vertexArray.set(verts, U32(numVerts));
  } else {
    TSVert* verts = reinterpret_cast<TSVert*>(alloc.allocShape32(6 * numVerts));
    if (verts)
      for (S32 i = 0; i < numVerts; i++) {
        verts[i].vertPoint = Point3F(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        verts[i].vertNormal = Point3F(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
      }
    vertexArray.set(verts, U32(numVerts));
  }

  // Primitives: read in place, regrouped into the block.
  const S32 numPrims = alloc.get32();
  if (alloc.failed() || numPrims < 0 || U64(numPrims) * 2 > alloc.left16() ||
      U32(numPrims) > alloc.left32()) {
    alloc.fail();
    return;
  }
  // Each primitive has two 16-bit values, first index and index count, in one area and its
  // material word in another.
  const S16* primIn = alloc.getPointer16(2 * numPrims);
  const S32* matIn = alloc.getPointer32(numPrims);
  const S32 numIndices = alloc.get32();
  if (alloc.failed() || numIndices < 0 || U32(numIndices) > alloc.left16()) {
    alloc.fail();
    return;
  }
  const S16* indicesIn = alloc.getPointer16(numIndices);
  // The regrouping modes follow these ranges without checks of their own, so the loop must come
  // first. Values are taken as unsigned 16-bit numbers and added in 32 bits, so the sum cannot
  // wrap: first 10 with count 6 needs at least 16 indices.
  for (S32 i = 0; i < numPrims; i++) {
    const U32 first = U16(primIn[2 * i]), count = U16(primIn[2 * i + 1]);
    const U32 word = U32(matIn[i]);
    if (first + count > U32(numIndices) ||
        (!(word & TSDrawPrimitive::NoMaterial) &&
         (word & TSDrawPrimitive::MaterialMask) >= smReadContext.materialCount)) {
      alloc.fail();
      return;
    }
  }
  bool (*mode)(const S16*, const S32*, const S16*, S32, S32&, S32&, TSDrawPrimitive*, S16*) =
      smUseTriangles ? convertToTris : smUseOneStrip ? convertToSingleStrip : leaveAsMultipleStrips;
  // The mode runs twice. With null outputs it only counts, which gives the sizes to allocate and
  // fails when a start or length does not fit 16 bits; the second run writes. Both runs must see
  // the same input and strip settings, or the second would write past the room taken.
  S32 outPrims = 0, outIndices = 0;
  if (!mode(primIn, matIn, indicesIn, numPrims, outPrims, outIndices, nullptr, nullptr)) {
    alloc.fail();
    return;
  }
  TSDrawPrimitive* prims = reinterpret_cast<TSDrawPrimitive*>(alloc.allocShape32(2 * outPrims));
  S16* indices = alloc.allocShape16(outIndices);
  // An odd number of 16-bit indices would leave the next 32-bit allocation off its boundary.
  alloc.align32();
  if (prims && indices && !skip)
    mode(primIn, matIn, indicesIn, numPrims, outPrims, outIndices, prims, indices);
  drawPrims.set(skip ? nullptr : prims, skip ? 0 : U32(outPrims));
  indexArray.set(skip ? nullptr : indices, skip ? 0 : U32(outIndices));

  const S32 numMerge = alloc.get32();
  if (alloc.failed() || numMerge < 0 || U32(numMerge) > alloc.left16()) {
    alloc.fail();
    return;
  }
  // Asking for zero elements gives the current read position without moving it. The range check at
  // the end uses this pointer, because the copy may be null.
  const S16* mergeIn = alloc.getPointer16(0);
  S16* merge = alloc.copyToShape16(numMerge);
  alloc.align32();
  mergeTargets.set(skip ? nullptr : merge, skip ? 0 : U32(numMerge));

  vertsInFrame = alloc.get32();
  U32 flags = U32(alloc.get32());
  alloc.checkGuard();
  if (alloc.failed())
    return;
  // The flags word repeats the kind of the type word; another kind would make the mesh claim a
  // class it is not.
  if ((flags & TypeMask) != getMeshType()) {
    alloc.fail();
    return;
  }
  if (normalCodes.size())
    flags |= NormalCodes;
  // The bits are added, so the kind that was set when the record was made stays.
  typeAndFlags |= flags;

  // Frames, coordinates, indices and merge targets stay inside the vertices they address.
  if (vertsInFrame < 0 || U64(vertexFrames) * U64(vertsInFrame) > U64(numVerts) ||
      U64(texCoordFrames) * U64(vertsInFrame) > U64(numTVerts) || numMerge > vertsInFrame) {
    alloc.fail();
    return;
  }
  // This check has to wait until here because vertsInFrame is stored after the indices. Testing
  // the file's indices also covers the regrouped ones, since regrouping copies index values and
  // makes no new ones. Indices count from the start of a frame, hence the limit of vertsInFrame
  // and not the total.
  for (S32 i = 0; i < numIndices; i++)
    if (S32(U16(indicesIn[i])) >= vertsInFrame) {
      alloc.fail();
      return;
    }
  for (S32 i = 0; i < numMerge; i++)
    if (S32(U16(mergeIn[i])) >= vertsInFrame) {
      alloc.fail();
      return;
    }
}

// Writes the fields in the order assemble() reads them, guards included. The primitives written
// are the regrouped ones the mesh holds, not those of the file it came from.
void TSMesh::disassemble() {
  TSShapeAlloc& alloc = TSShape::alloc;
  alloc.setGuard();
  alloc.set32(vertexFrames);
  alloc.set32(texCoordFrames);
  alloc.set32(shareParent);
  const F32 header[10] = {boundsBox.min.x, boundsBox.min.y, boundsBox.min.z,
                          boundsBox.max.x, boundsBox.max.y, boundsBox.max.z,
                          boundsCenter.x,  boundsCenter.y,  boundsCenter.z,  boundsRadius};
  for (F32 f : header)
    alloc.set32(floatToBits(f));
  const S32 numVerts = S32(vertexArray.size());
  alloc.set32(numVerts);
  // A sharing mesh writes its counts but no vertex data; the reader compares the counts with the
  // parent's.
  if (shareParent < 0)
    for (S32 i = 0; i < numVerts; i++) {
      const Point3F& p = vertexArray[i].vertPoint;
      alloc.set32(floatToBits(p.x));
      alloc.set32(floatToBits(p.y));
      alloc.set32(floatToBits(p.z));
    }
  ToolVector<Point2F> tverts;
  // A mesh without set 1 leaves tverts empty, so a count of 0 is written.
  getUVs(1, tverts);
  alloc.set32(S32(tverts.size()));
  if (shareParent < 0) {
    for (U32 i = 0; i < tverts.size(); i++) {
      alloc.set32(floatToBits(tverts[i].x));
      alloc.set32(floatToBits(tverts[i].y));
    }
    for (S32 i = 0; i < numVerts; i++) {
      const Point3F& n = vertexArray[i].vertNormal;
      alloc.set32(floatToBits(n.x));
      alloc.set32(floatToBits(n.y));
      alloc.set32(floatToBits(n.z));
    }
    // The normal codes are never decoded: written as zeros.
    for (S32 i = 0; i < numVerts; i++)
      alloc.set8(0);
  }
  alloc.set32(S32(drawPrims.size()));
  for (U32 i = 0; i < drawPrims.size(); i++) {
    alloc.set16(drawPrims[i].firstIndex);
    alloc.set16(drawPrims[i].indexCount);
  }
  for (U32 i = 0; i < drawPrims.size(); i++)
    alloc.set32(S32(drawPrims[i].materialWord));
  alloc.set32(S32(indexArray.size()));
  alloc.copyToBuffer16(reinterpret_cast<const S16*>(indexArray.address()), S32(indexArray.size()));
  alloc.set32(S32(mergeTargets.size()));
  alloc.copyToBuffer16(reinterpret_cast<const S16*>(mergeTargets.address()),
                       S32(mergeTargets.size()));
  alloc.set32(vertsInFrame);
  // The word still contains the mesh kind, which assemble() compares with the kind of the record
  // it fills.
  alloc.set32(S32(typeAndFlags));
  alloc.setGuard();
}

// The first loop finds the highest material index to size the set, the second marks the materials
// in use. Primitives on materials 2 and 5 give a set of size 6 with bits 2 and 5. With no
// primitives, or none with a material, the size is 1 and no bit is set.
bool TSMesh::init() {
  U32 largest = 0;
  for (U32 i = 0; i < drawPrims.size(); i++) {
    const U32 word = drawPrims[i].materialWord;
    if (!(word & TSDrawPrimitive::NoMaterial) && (word & TSDrawPrimitive::MaterialMask) > largest)
      largest = word & TSDrawPrimitive::MaterialMask;
  }
  usedMaterials.setSize(largest + 1);
  usedMaterials.clear();
  for (U32 i = 0; i < drawPrims.size(); i++) {
    const U32 word = drawPrims[i].materialWord;
    if (!(word & TSDrawPrimitive::NoMaterial))
      usedMaterials.set(word & TSDrawPrimitive::MaterialMask);
  }
  return true;
}

// ---- texture-coordinate sets ------------------------------------------------------------------

bool TSMesh::getUVs(U32 setId, ToolVector<Point2F>& out) const {
  // If no set has this number, out is left as the caller passed it.
  for (U32 i = 0; i < uvSets.size(); i++)
    if (uvSets[i].setId == setId) {
      out = uvSets[i].coords;
      return true;
    }
  return false;
}

bool TSMesh::setUVs(U32 setId, ToolVector<Point2F> coords) {
  // An existing set is not replaced: the call returns false and changes nothing.
  for (U32 i = 0; i < uvSets.size(); i++)
    if (uvSets[i].setId == setId)
      return false;
  UVList list;
  list.setId = setId;
  list.coords = coords;
  uvSets.push_back(list);
  return true;
}

// ---- bounds and counts ------------------------------------------------------------------------

void TSMesh::computeBounds(const MatrixF& transform, Box3F& box, S32 frame, Point3F* center,
                           F32* radius) const {
  // A negative frame means the vertices of all frames together.
  if (frame < 0) {
    computeBounds(vertexArray.address(), S32(vertexArray.size()), transform, box, center, radius);
    return;
  }
  // A frame that does not lie wholly inside the array is treated as having no vertices. With 40
  // vertices in a frame, frame 2 starts at 80 and needs an array of at least 120.
  const U64 first = U64(frame) * U64(vertsInFrame);
  const S32 count = first + U64(vertsInFrame) <= vertexArray.size() ? vertsInFrame : 0;
  computeBounds(count ? vertexArray.address() + first : nullptr, count, transform, box, center,
                radius);
}

void TSMesh::computeBounds(const TSVert* first, S32 count, const MatrixF& transform, Box3F& box,
                           Point3F* center, F32* radius) const {
  // Without this case the box would keep its inverted starting values of 1e31 and -1e31.
  if (count <= 0 || !first) {
    box = Box3F(0, 0, 0, 0, 0, 0);
    if (center)
      *center = Point3F(0, 0, 0);
    if (radius)
      *radius = 0;
    return;
  }
  // The box starts inside out, so the first vertex sets both corners.
  box.min.set(1e31f, 1e31f, 1e31f);
  box.max.set(-1e31f, -1e31f, -1e31f);
  for (S32 i = 0; i < count; i++) {
    Point3F p;
    transform.mulP(first[i].vertPoint, &p);
    box.min.setMin(p);
    box.max.setMax(p);
  }
  // The centre is the middle of the box, not the average of the vertices.
  Point3F c((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
            (box.min.z + box.max.z) * 0.5f);
  if (center)
    *center = c;
  // The radius needs a second pass because the centre is known only after the first. It is the
  // distance to the farthest transformed vertex, so it can be smaller than half the box's
  // diagonal. Squared distances are compared, which leaves a single square root at the end.
  if (radius) {
    F32 best = 0;
    for (S32 i = 0; i < count; i++) {
      Point3F p;
      transform.mulP(first[i].vertPoint, &p);
      const F32 dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
      const F32 d = dx * dx + dy * dy + dz * dz;
      if (d > best)
        best = d;
    }
    *radius = sqrtf(best);
  }
}

// A list of 12 indices counts as 4 polygons, a strip of 12 as 10. The degenerate triangles that
// convertToSingleStrip() adds to join strips are counted too.
S32 TSMesh::getNumPolys() const {
  S32 count = 0;
  for (U32 i = 0; i < drawPrims.size(); i++) {
    const S32 n = drawPrims[i].indexCount;
    // A strip or fan of fewer than three indices draws nothing (not a negative count).
    count += (drawPrims[i].materialWord & TSDrawPrimitive::TypeMask) == 0 ? n / 3
                                                                         : (n > 2 ? n - 2 : 0);
  }
  return count;
}

// ---- shared data --------------------------------------------------------------------------------

S32* TSMesh::getSharedData32(S32 parentMesh, S32 size, S32** source, bool skip) {
  // May return the parent's own array, so the result must not be changed for this mesh alone.
  return sharedData(parentMesh, size, source, skip, true);
}

S32* TSMesh::copySharedData32(S32 parentMesh, S32 size, S32** source, bool skip) {
  // Unlike getSharedData32(), this gives a sharing mesh its own copy even when the parent's data
  // is in the block; when skipping, it is still the parent's array.
  return sharedData(parentMesh, size, source, skip, false);
}

S8* TSMesh::getSharedData8(S32 parentMesh, S32 size, S8** source, bool skip) {
  return sharedData(parentMesh, size, source, skip, true);
}

// ---- regrouping ---------------------------------------------------------------------------------

bool TSMesh::convertToTris(const S16* primIn, const S32* matIn, const S16* indicesIn,
                           S32 numPrimIn, S32& numPrimOut, S32& numIndicesOut,
                           TSDrawPrimitive* primsOut, S16* indicesOut) {
  PrimWriter out{primsOut, indicesOut};
  Vector<S16>& tris = pendingTris();
  S32 prev = kNoMaterialSentinel;
  S32 prim = -1;
  for (S32 k = 0; k < numPrimIn; k++) {
    const S16* idx = indicesIn + U16(primIn[2 * k]);
    const S32 count = U16(primIn[2 * k + 1]);
    // The type bits are left out of the comparison, so a list and a strip that follow each other
    // with the same material end up in one triangle list.
    const S32 compared = S32(U32(matIn[k]) & ~TSDrawPrimitive::TypeMask);
    if (compared != prev) {
      prim = out.open(U32(compared));
      prev = compared;
    }
    if (isTriangleList(matIn[k])) {
      // Indices left over after the last whole triangle are dropped: 11 become 9.
      out.addAll(prim, idx, count / 3 * 3);
    } else {
      tris.clear();
      unwindStrip(idx, count, tris);
      out.addAll(prim, tris.address(), S32(tris.size()));
    }
  }
  numPrimOut = out.numPrims;
  numIndicesOut = out.numIndices;
  return out.fits;
}

bool TSMesh::leaveAsMultipleStrips(const S16* primIn, const S32* matIn, const S16* indicesIn,
                                   S32 numPrimIn, S32& numPrimOut, S32& numIndicesOut,
                                   TSDrawPrimitive* primsOut, S16* indicesOut) {
  PrimWriter out{primsOut, indicesOut};
  Vector<S16>& pending = pendingTris();
  pending.clear();
  U32 pendingWord = 0;
  S32 prev = kNoMaterialSentinel;
  // The pending triangles become one list primitive. This runs when the material word changes and
  // once after the loop, so short strips come after the longer strips of the same run.
  auto flush = [&] {
    if (pending.size()) {
      out.addAll(out.open(pendingWord), pending.address(), S32(pending.size()));
      pending.clear();
    }
  };
  for (S32 k = 0; k < numPrimIn; k++) {
    const S16* idx = indicesIn + U16(primIn[2 * k]);
    const S32 count = U16(primIn[2 * k + 1]);
    // The whole word is compared, type included, so everything waiting in pending belongs to one
    // material.
    if (matIn[k] != prev) {
      flush();
      prev = matIn[k];
    }
    if (isTriangleList(matIn[k])) {
      out.addAll(out.open(U32(matIn[k])), idx, count / 3 * 3);
    } else if (count >= smMinStripSize + 2) {
      out.addAll(out.open(U32(matIn[k])), idx, count);
    } else {
      unwindStrip(idx, count, pending);
      pendingWord = U32(matIn[k]) & ~kStripBit;
    }
  }
  flush();
  numPrimOut = out.numPrims;
  numIndicesOut = out.numIndices;
  return out.fits;
}

bool TSMesh::convertToSingleStrip(const S16* primIn, const S32* matIn, const S16* indicesIn,
                                  S32 numPrimIn, S32& numPrimOut, S32& numIndicesOut,
                                  TSDrawPrimitive* primsOut, S16* indicesOut) {
  PrimWriter out{primsOut, indicesOut};
  Vector<S16>& pending = pendingTris();
  pending.clear();
  U32 pendingWord = 0;
  S32 prev = kNoMaterialSentinel;
  // prim is the output being extended, primLength its number of indices so far and last the index
  // most recently added; the joins below depend on the latter two.
  S32 prim = -1;
  S32 primLength = 0;
  S16 last = 0;
  auto flush = [&] {
    if (pending.size()) {
      out.addAll(out.open(pendingWord), pending.address(), S32(pending.size()));
      pending.clear();
    }
  };
  auto add = [&](S16 index) {
    out.add(prim, index);
    last = index;
    primLength++;
  };
  for (S32 k = 0; k < numPrimIn; k++) {
    const S16* idx = indicesIn + U16(primIn[2 * k]);
    const S32 count = U16(primIn[2 * k + 1]);
    if (matIn[k] != prev) {
      // The flush must come before the new primitive is opened, because it opens one itself and
      // indices may be added only to the one opened last.
      flush();
      prim = out.open(U32(matIn[k]));
      primLength = 0;
      prev = matIn[k];
    }
    if (isTriangleList(matIn[k])) {
      for (S32 i = 0; i < count / 3 * 3; i++)
        add(idx[i]);
    } else if (count >= smMinStripSize + 2) {
      if (primLength > 0) {
        // Join with degenerate triangles that keep the winding: 2 extra indices after an even
        // length, 3 after an odd one.
        const S16 end = last;
        // After 0 1 2 3, the strip 7 8 9 is joined as 0 1 2 3 3 7 7 8 9; after 0 1 2 it becomes 0
        // 1 2 2 2 7 7 8 9. Both times the new strip starts at position 6, an even place, so its
        // triangles face the same way as before.
        const bool odd = (primLength & 1) != 0;
        add(end);
        if (odd)
          add(end);
        add(idx[0]);
      }
      for (S32 i = 0; i < count; i++)
        add(idx[i]);
    } else {
      unwindStrip(idx, count, pending);
      pendingWord = U32(matIn[k]) & ~kStripBit;
    }
  }
  flush();
  numPrimOut = out.numPrims;
  numIndicesOut = out.numIndices;
  return out.fits;
}

U8 TSMesh::encodeNormal(const Point3F& normal) {
  fillNormalTable();
  // The largest dot product marks the entry closest in direction. For (0, 0, 1) entry 255 wins
  // with 0.979024, as the spiral's best remaining entry, number 3, reaches only 0.97266. Equal
  // results keep the lower code, so a zero normal gives 0.
  F32 best = -1e31f;
  U8 code = 0;
  for (int i = 0; i < 256; i++) {
    const Point3F& e = smU8ToNormalTable[i];
    const F32 d = e.x * normal.x + e.y * normal.y + e.z * normal.z;
    if (d > best) {
      best = d;
      code = U8(i);
    }
  }
  return code;
}

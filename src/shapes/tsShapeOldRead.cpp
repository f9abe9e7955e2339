// Shape files below version 23 keep their skinned meshes apart from the objects: per detail a
// run of skins (first skin, skin count) after the ordinary meshes. fixupOldSkins turns them into
// objects the way later files store them.
#include <string.h>

#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"

void TSShape::fixupOldSkins(S32 meshCount, S32 skinCount, S32 detailCount,
                            const S32* detailFirstSkin, const S32* detailSkinCount) {
  if (objects.size() == 0 || meshes.size() == 0 || skinCount <= 0)
    return;
  // The skins sit in slots meshCount .. meshCount + skinCount - 1; the assembly reserved room
  // for skinCount x detailCount slots there, for skinCount more objects and object states.
  TSMesh** slots = meshes.address();
  Vector<TSMesh*> skins;
  skins.setSize(U32(skinCount));
  for (S32 i = 0; i < skinCount; i++)
    skins[U32(i)] = slots[meshCount + i];
  Vector<bool> placed;
  placed.setSize(U32(skinCount));
  S32 unplaced = 0;
  for (S32 i = 0; i < skinCount; i++) {
    placed[U32(i)] = skins[U32(i)] == nullptr;
    if (skins[U32(i)])
      unplaced++;
  }
  Vector<TSMesh*> list;
  const U32 firstNew = objects.size();
  while (unplaced > 0) {
    Object o;
    o.nameIndex = 0;
    o.numMeshes = 0;
    o.startMeshIndex = meshCount + S32(list.size());
    o.nodeIndex = -1;
    o.nextSibling = -1;
    o.firstDecal = -1;
    for (S32 d = 0; d < detailCount; d++) {
      TSMesh* pick = nullptr;
      for (S32 k = 0; k < detailSkinCount[d] && !pick; k++) {
        const S32 s = detailFirstSkin[d] + k;
        if (!placed[U32(s)]) {
          placed[U32(s)] = true;
          pick = skins[U32(s)];
          unplaced--;
        }
      }
      list.push_back(pick);
      o.numMeshes++;
    }
    while (o.numMeshes > 0 && !list.last()) {
      list.pop_back();
      o.numMeshes--;
    }
    if (o.numMeshes == 0)
      continue;  // cannot happen while a skin was left: every pass places at least one
    objects.set(objects.address(), objects.size() + 1);
    objects[objects.size() - 1] = o;
  }
  const U32 added = objects.size() - firstNew;
  for (U32 i = 0; i < list.size(); i++)
    slots[U32(meshCount) + i] = list[i];
  meshes.set(slots, U32(meshCount) + list.size());
  if (subShapeNumObjects.size() == 1)
    subShapeNumObjects[0] += S32(added);

  // One rest state a new object, after the existing objects' rest states.
  ObjectState* states = objectStates.address();
  const U32 oldStates = objectStates.size();
  memmove(static_cast<void*>(states + firstNew + added), states + firstNew,
          sizeof(ObjectState) * (oldStates - firstNew));
  for (U32 i = 0; i < added; i++)
    states[firstNew + i] = ObjectState{1.0f, 0, 0};
  objectStates.set(states, oldStates + added);
  for (U32 i = 0; i < sequences.size(); i++)
    sequences[i].baseObjectState += S32(added);
}

// ---- files below version 19 ---------------------------------------------------------------------
// Such files are a plain run of counts and records. The converter rebuilds from them the three
// areas (32-bit words, 16-bit values, bytes, with their guards) a version-19 file would carry, in
// host order, so that the ordinary assembly runs on them with smReadVersion still the file's own.
// Unlike the areas of later files, every count is checked against the bytes left in the file
// before anything grows: a damaged count is a refused file, not a huge allocation.

#include "core/stream.h"
#include "shapes/tsMaterialList.h"

namespace {

constexpr U32 kOldAllocStep = 25000;

// A detail's size as an integer as the console's conversion gives it: saturated, NaN as the
// lowest value (no size). A plain conversion of an out-of-range float is undefined.
S32 sizeAsInt(F32 size) {
  if (!(size >= -2147483648.0f))
    return S32_MIN;
  if (size >= 2147483648.0f)
    return S32_MAX;
  return S32(size);
}

F32 wordFloat(S32 bits) {
  F32 f;
  memcpy(&f, &bits, 4);
  return f;
}

S32 floatWord(F32 f) {
  S32 bits;
  memcpy(&bits, &f, 4);
  return bits;
}

// Members of the union of a sequence's object sets: one object state holds all three values.
S32 objectStateMembers(const TSShape::Sequence& seq) {
  S32 n = 0;
  for (int i = 0; i < TSIntegerSet::MaxMembers; i++)
    if (seq.visibilitySet.test(i) || seq.frameSet.test(i) || seq.materialFrameSet.test(i))
      n++;
  return n;
}

// One growable area: capacity in whole steps of 25,000 elements, and its guard counter.
template <class T> struct OldArea {
  Vector<T>* data = nullptr;
  T guard = 0;
  U32 alloc(U32 n) {
    const U32 at = data->size();
    const U32 need = at + n;
    if (need > data->capacity())
      data->reserve((need / kOldAllocStep + 1) * kOldAllocStep);
    data->setSize(need);
    return at;
  }
  void put(T v) { (*data)[alloc(1)] = v; }
};

struct OldReader {
  Stream* s;
  S32 version;
  OldArea<S32> a32;
  OldArea<S16> a16;
  OldArea<S8> a8;
  bool ok = true;

  U32 left() const { return s->getStreamSize() - s->getPosition(); }
  void guard() {
    a32.put(a32.guard++);
    a16.put(a16.guard++);
    a8.put(a8.guard++);
  }
  S32 word() {
    S32 v = 0;
    if (!s->read(&v))
      ok = false;
    return v;
  }
  // A count of records of `bytes` each, which must all be in the file.
  S32 count(U32 bytes) {
    const S32 n = word();
    if (!ok || n < 0 || (bytes && U64(n) * bytes > left()))
      ok = false;
    return ok ? n : 0;
  }
  void copy32(S32 n) {
    const U32 at = a32.alloc(U32(n));
    for (S32 i = 0; i < n && ok; i++)
      (*a32.data)[at + U32(i)] = word();
  }
  S32 copyCount32(U32 bytes) {
    const S32 n = count(bytes);
    a32.put(n);
    return n;
  }
  void copy16(S32 n) {
    const U32 at = a16.alloc(U32(n));
    for (S32 i = 0; i < n && ok; i++) {
      S16 v = 0;
      ok = ok && s->read(&v);
      (*a16.data)[at + U32(i)] = v;
    }
  }
  void fill32(S32 n, S32 value) {
    for (S32 i = 0; i < n; i++)
      a32.put(value);
  }
  // Records of `stored` words widened to `wide` (the added words -1).
  S32 widen(S32* header, U32 stored, U32 wide) {
    const S32 n = count(stored * 4);
    *header = n;
    for (S32 i = 0; i < n && ok; i++) {
      copy32(S32(stored));
      fill32(S32(wide - stored), -1);
    }
    return n;
  }

  void mesh(U32 type);
};

void OldReader::mesh(U32 type) {
  guard();
  copy32(2);                // frame and material frame counts
  a32.put(-1);              // no parent mesh
  a32.alloc(10);            // bounds, centre, radius: computed by the assembly
  for (U32 i = 0; i < 10; i++)
    (*a32.data)[a32.data->size() - 10 + i] = 0;
  const S32 numVerts = copyCount32(12);
  copy32(numVerts * 3);
  const S32 numTVerts = copyCount32(8);
  copy32(numTVerts * 2);
  // One normal per vertex: the later layout stores them without a count.
  if (count(12) != numVerts)
    ok = false;
  copy32(numVerts * 3);
  const bool wide = version < 18;
  const S32 numPrims = copyCount32(wide ? 12 : 8);
  for (S32 i = 0; i < numPrims && ok; i++) {
    if (wide) {
      a16.put(S16(word()));
      a16.put(S16(word()));
    } else {
      copy16(2);
    }
    copy32(1);
  }
  const S32 numIndices = copyCount32(wide ? 4 : 2);
  if (wide)
    for (S32 i = 0; i < numIndices && ok; i++)
      a16.put(S16(word()));
  else
    copy16(numIndices);
  a32.put(0);  // no merge indices
  copy32(2);   // vertices per frame, flags
  guard();
  if (!ok)
    return;
  if (type == TSMesh::SkinMeshType) {
    const S32 initial = copyCount32(12);
    copy32(initial * 3);
    if (count(12) != initial)
      ok = false;
    copy32(initial * 3);
    const S32 transforms = copyCount32(64);
    copy32(transforms * 16);
    const S32 entries = copyCount32(4);
    copy32(entries);
    // Bone indices, weights and vertex indices share the entry count.
    if (count(4) != entries)
      ok = false;
    copy32(entries);
    const U32 weights = a32.alloc(U32(entries));
    const S32 nodes = copyCount32(4);
    copy32(nodes);
    if (count(4) != entries)
      ok = false;
    for (S32 i = 0; i < entries && ok; i++)
      (*a32.data)[weights + U32(i)] = word();
    guard();
  } else if (type == TSMesh::SortedMeshType) {
    const S32 clusters = copyCount32(32);
    copy32(clusters * 8);
    for (int list = 0; list < 4 && ok; list++)
      copy32(copyCount32(4));
    U8 depth = 0;
    ok = ok && s->read(&depth);
    a32.put(depth ? 1 : 0);
    guard();
  } else if (type == TSMesh::DecalMeshType) {
    copy32(copyCount32(4));
    if (version >= 17)
      for (int list = 0; list < 2 && ok; list++) {
        const S32 n = count(4);
        for (S32 i = 0; i < n && ok; i++)
          word();
      }
    copy32(1);
    guard();
  }
}

}  // namespace

bool TSShape::readOldShape(Stream* s, Vector<S32>& words32, Vector<S16>& words16,
                           Vector<S8>& bytes) {
  words32.clear();
  words16.clear();
  bytes.clear();
  OldReader r{s, smReadVersion, {&words32, 0}, {&words16, 0}, {&bytes, 0}};
  const S32 v = r.version;
  enum { kNodes, kObjects, kDecals, kSubShapes, kIfls, kNodeStates, kObjectStates, kDecalStates,
         kTriggers, kDetails, kMeshes, kSkins, kNames, kSmallestSize, kSmallestDetail, kHeader };
  r.a32.alloc(kHeader);
  auto header = [&](int i) -> S32& { return words32[U32(i)]; };
  for (int i = 0; i < kHeader; i++)
    header(i) = 0;
  r.guard();

  r.copy32(11);  // radius, tube radius, centre, box
  r.guard();

  // Nodes: name and parent; the tree links are computed by init. Below 17 one byte more each.
  const S32 numNodes = r.count(v < 17 ? 9 : 8);
  header(kNodes) = numNodes;
  for (S32 i = 0; i < numNodes && r.ok; i++) {
    r.copy32(2);
    r.fill32(3, -1);
    if (v < 17) {
      U8 unused = 0;
      r.ok = r.ok && s->read(&unused);
    }
  }
  r.guard();
  const S32 numObjects = r.widen(&header(kObjects), 4, 6);
  r.guard();
  const S32 numDecals = r.widen(&header(kDecals), 4, 5);
  r.guard();
  const S32 numIfls = r.count(8);
  header(kIfls) = numIfls;
  for (S32 i = 0; i < numIfls && r.ok; i++) {
    r.copy32(2);
    r.fill32(3, 0);
  }
  r.guard();

  // Sub-shapes: three lists of first indices (with a word between them), then the counts.
  const S32 numSubShapes = r.count(12);
  header(kSubShapes) = numSubShapes;
  const U32 firsts = r.a32.alloc(U32(numSubShapes) * 3);
  for (int list = 0; list < 3 && r.ok; list++) {
    if (list > 0)
      r.word();
    for (S32 i = 0; i < numSubShapes && r.ok; i++)
      words32[firsts + U32(list * numSubShapes + i)] = r.word();
  }
  r.guard();
  const S32 totals[3] = {numNodes, numObjects, numDecals};
  for (int list = 0; list < 3 && r.ok; list++)
    for (S32 i = 0; i < numSubShapes; i++) {
      const U32 at = firsts + U32(list * numSubShapes);
      const S32 next = i + 1 < numSubShapes ? words32[at + U32(i) + 1] : totals[list];
      r.a32.put(S32(U32(next) - U32(words32[at + U32(i)])));
    }
  r.guard();

  if (v < 16)
    r.copy32(r.copyCount32(4));  // the mesh index list
  keyframes.clear();
  if (v < 17) {
    const S32 n = r.count(12);
    keyframes.setSize(U32(n));
    for (S32 i = 0; i < n && r.ok; i++) {
      keyframes[U32(i)].nodeState = r.word();
      keyframes[U32(i)].objectState = r.word();
      // The converter puts one default state per decal ahead of a file's own below 14.
      keyframes[U32(i)].decalState = S32(U32(r.word()) + U32(v < 14 ? numDecals : 0));
    }
  }

  // Node states: rotations to the 16-bit area, translations to the 32-bit one.
  const S32 numNodeStates = r.count(20);
  header(kNodeStates) = numNodeStates;
  const U32 rotationsAt = words16.size(), translationsAt = words32.size();
  for (S32 i = 0; i < numNodeStates && r.ok; i++) {
    r.copy16(4);
    r.copy32(3);
  }
  r.guard();
  const S32 numObjectStates = r.count(12);
  header(kObjectStates) = numObjectStates;
  const U32 objectStatesAt = words32.size();
  r.copy32(numObjectStates * 3);
  r.guard();
  // Below 14 the decals' default states are added here, and the header counts them.
  const U32 decalStatesAt = words32.size();
  if (v < 14)
    r.fill32(numDecals, -1);
  const S32 numDecalStates = r.count(4);
  header(kDecalStates) = numDecalStates + (v < 14 ? numDecals : 0);
  r.copy32(numDecalStates);
  r.guard();
  const S32 numTriggers = r.count(8);
  header(kTriggers) = numTriggers;
  r.copy32(numTriggers * 2);
  r.guard();

  const S32 numDetails = r.count(16);
  header(kDetails) = numDetails;
  for (S32 i = 0; i < numDetails && r.ok; i++) {
    r.copy32(4);
    const S32 size = sizeAsInt(wordFloat(words32[words32.size() - 1]));
    if (size >= 0) {
      header(kSmallestSize) = size;
      header(kSmallestDetail) = i;
    }
    r.a32.put(floatWord(-1.0f));
    r.a32.put(floatWord(-1.0f));
    r.a32.put(0);
  }
  r.guard();

  // Sequences straight into the shape; below 17 each notes its first keyframe in kfStart.
  kfStart.clear();
  sequences.clear();
  if (r.ok) {
    const S32 numSequences = r.count(60);
    sequences.setSize(U32(numSequences));
    for (S32 i = 0; i < numSequences; i++)
      new (&sequences[U32(i)]) Sequence();
    for (S32 i = 0; i < numSequences && r.ok; i++)
      r.ok = sequences[U32(i)].read(s, true);
  }

  const S32 numMeshes = r.count(4);
  header(kMeshes) = numMeshes;
  for (S32 i = 0; i < numMeshes && r.ok; i++) {
    const S32 type = r.word();
    r.a32.put(type);
    if (type < S32(TSMesh::NullMeshType) && type >= 0)
      r.mesh(U32(type));
  }
  r.guard();

  const S32 numNames = r.count(4);
  header(kNames) = numNames;
  for (S32 i = 0; i < numNames && r.ok; i++) {
    const S32 length = r.count(1);
    const U32 at = r.a8.alloc(U32(length) + 1);
    r.ok = r.ok && (length == 0 || s->readFully(U32(length), bytes.address() + at));
    bytes[at + U32(length)] = 0;
  }
  r.guard();

  delete materialList;
  materialList = nullptr;
  if (r.ok && r.word() != 0 && r.ok) {
    materialList = new TSMaterialList;
    r.ok = materialList->read(*s);
    if (r.ok && exporterVersion < 116)
      for (U32 i = 0; i < materialList->size(); i++) {
        const U32 f = materialList->getFlags(i);
        if ((f & TSMaterialList::MaterialTranslucent) &&
            !(f & (TSMaterialList::MaterialWrapS | TSMaterialList::MaterialWrapT)))
          materialList->setFlags(i, f | TSMaterialList::MaterialLegacyTranslucent);
      }
  }

  // Per detail its first skin and skin count; the skins follow in the file before the lists.
  const U32 skinListsAt = r.a32.alloc(U32(numDetails) * 2);
  for (U32 i = 0; i < U32(numDetails) * 2; i++)
    words32[skinListsAt + i] = 0;
  r.guard();
  const S32 numSkins = r.ok ? r.count(4) : 0;
  header(kSkins) = numSkins;
  for (S32 i = 0; i < numSkins && r.ok; i++)
    r.mesh(TSMesh::SkinMeshType);
  r.guard();
  if (numSkins > 0 && r.ok) {
    r.word();
    for (S32 d = 0; d < numDetails && r.ok; d++)
      words32[skinListsAt + U32(d)] = r.word();
    for (S32 d = 0; d < numDetails; d++) {
      const S32 next = d + 1 < numDetails ? words32[skinListsAt + U32(d) + 1] : numSkins;
      words32[skinListsAt + U32(numDetails + d)] =
          S32(U32(next) - U32(words32[skinListsAt + U32(d)]));
    }
  }
  r.guard();
  if (!r.ok)
    return false;

  // Below 17 the states are stored keyframe by keyframe; the shape keeps them item by item.
  if (v < 17) {
    if (kfStart.size() != sequences.size())
      return false;
    const U32 rotations = U32(numNodeStates), objectStatesN = U32(numObjectStates);
    const U32 decalStatesN = U32(header(kDecalStates));
    for (U32 i = 0; i < sequences.size(); i++) {
      Sequence& seq = sequences[i];
      const S64 k = seq.numKeyframes, start = kfStart[i];
      if (k < 0 || start < 0 || start + k > S64(keyframes.size()))
        return false;
      if (k == 0)
        continue;
      const Keyframe& kf = keyframes[U32(start)];
      auto fits = [k](S64 base, S64 members, U32 size) {
        return members == 0 || (base >= 0 && base + members * k <= S64(size));
      };
      if (!fits(kf.nodeState, seq.rotationSet.count(), rotations) ||
          !fits(kf.objectState, objectStateMembers(seq), objectStatesN) ||
          !fits(kf.decalState, seq.decalSet.count(), decalStatesN))
        return false;
      rearrangeKeyframeData(seq, S32(start), reinterpret_cast<U8*>(words16.address() + rotationsAt),
                            reinterpret_cast<U8*>(words32.address() + translationsAt),
                            reinterpret_cast<U8*>(words32.address() + objectStatesAt),
                            reinterpret_cast<U8*>(words32.address() + decalStatesAt), 8, 12, 12,
                            4);
    }
  }
  return true;
}

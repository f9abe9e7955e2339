// Sequence files: the animation sequences of one shape with the node data they animate, added to
// another loaded shape whose nodes carry the same names (docs/shape-files.md, "Sequence files").
//
// The importer reads and checks the whole file before it touches the shape: counts against the
// bytes left, node names of at most 255 bytes, at most 192 nodes, every set and every keyframe,
// base, ground-frame and trigger range inside the file's own arrays (object and decal states,
// which a sequence file does not carry, inside the shape's). Only a file that passes is
// appended, so a refusal leaves the shape as it was.
#include <math.h>
#include <string.h>

#include <new>

#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "shapes/tsShape.h"

Vector<TSShape::Keyframe> TSShape::keyframes;
Vector<S32> TSShape::kfStart;

namespace {

constexpr S32 kMaxNodes = TSIntegerSet::MaxMembers;
constexpr U32 kMaxName = 255;

struct Name {
  char text[kMaxName + 1];
};

// Everything a sequence file holds, read and checked before the shape changes.
struct SequenceFile {
  S32 version = 0;
  S32 numNodes = 0;
  S32 oldObjectCount = 0;
  Vector<S32> nodeMap;  // file node -> shape node
  Vector<Quat16> rotations;
  Vector<Point3F> translations;
  Vector<F32> uniformScales;
  Vector<Point3F> alignedScales;
  Vector<Quat16> arbitraryRotations;
  Vector<Point3F> arbitraryFactors;
  Vector<Point3F> groundTranslations;
  Vector<Quat16> groundRotations;
  Vector<TSShape::Sequence> sequences;
  Vector<Name> sequenceNames;
  Vector<TSShape::Trigger> triggers;
};

U32 bytesLeft(Stream* s) {
  const U32 size = s->getStreamSize(), pos = s->getPosition();
  return pos < size ? size - pos : 0;
}

// A count of records of at least `recordSize` bytes that the stream still holds.
bool readCount(Stream* s, U32 recordSize, S32* count) {
  S32 n = 0;
  if (!s->read(&n) || n < 0 || U32(n) > bytesLeft(s) / recordSize)
    return false;
  *count = n;
  return true;
}

// A value that is not finite (NaN or infinite) marks a damaged file: animated through the node
// transforms it would spread into every child node's matrix and every vertex drawn with it.
bool readFinite(Stream* s, F32* value) { return s->read(value) && isfinite(*value); }

bool readPoint(Stream* s, Point3F* p) {
  return readFinite(s, &p->x) && readFinite(s, &p->y) && readFinite(s, &p->z);
}

bool readPoints(Stream* s, S32 n, Vector<Point3F>& out) {
  out.setSize(U32(n));
  for (S32 i = 0; i < n; i++)
    if (!readPoint(s, &out[U32(i)]))
      return false;
  return true;
}

bool readQuats(Stream* s, S32 n, Vector<Quat16>& out) {
  out.setSize(U32(n));
  for (S32 i = 0; i < n; i++)
    if (!out[U32(i)].read(s))
      return false;
  return true;
}

// A name record: U32 length (0: no name), the bytes. False for a name over 255 bytes.
bool readName(Stream* s, Name* name) {
  U32 length = 0;
  if (!s->read(&length) || length > kMaxName || length > bytesLeft(s))
    return false;
  if (length && !s->readFully(length, name->text))
    return false;
  name->text[length] = 0;
  return true;
}

// base + members x keyframes inside an array of `size` records.
bool fits(S64 base, S64 members, S64 keyframes, S64 size) {
  if (members == 0 || keyframes == 0)
    return true;
  return base >= 0 && base + members * keyframes <= size;
}

bool fitsRange(S64 first, S64 count, S64 size) {
  return count >= 0 && (count == 0 || (first >= 0 && first + count <= size));
}

// Members of the union of the object sets (one object state holds all three values).
S32 objectMembers(const TSShape::Sequence& seq) {
  S32 n = 0;
  for (int i = 0; i < TSIntegerSet::MaxMembers; i++)
    if (seq.visibilitySet.test(i) || seq.frameSet.test(i) || seq.materialFrameSet.test(i))
      n++;
  return n;
}

// Indices of unused ranges (no members, no frames) are not checked: they may wrap.
S32 wrapAdd(S32 a, S32 b) { return S32(U32(a) + U32(b)); }

void importError(const char* fmt, const char* name = nullptr) {
  Con::errorf(ConsoleLogEntry::General, fmt, name ? name : "");
}

}  // namespace

// ---- import -------------------------------------------------------------------------------------

// The node map. Returns 1 on success, 0 on a refusal already reported, -1 on a damaged file.
static S32 mapNodes(const TSShape& shape, Stream* s, SequenceFile& f) {
  if (!readCount(s, 4, &f.numNodes) || f.numNodes > kMaxNodes || shape.nodes.size() > U32(kMaxNodes))
    return -1;
  // Appearances so far of each name index (unnamed nodes keep no count).
  Vector<S32> seen;
  seen.setSize(shape.names.size());
  for (U32 i = 0; i < seen.size(); i++)
    seen[i] = 0;
  f.nodeMap.setSize(U32(f.numNodes));
  for (S32 i = 0; i < f.numNodes; i++) {
    Name name;
    if (!readName(s, &name))
      return -1;
    const S32 nameIndex = name.text[0] ? shape.findName(name.text) : -1;
    if (name.text[0] && nameIndex < 0) {
      importError("Sequence import failed:  sequence node \"%s\" not found in base shape.",
                  name.text);
      return 0;
    }
    const S32 k = nameIndex >= 0 ? seen[U32(nameIndex)]++ : 0;
    S32 found = -1, match = 0;
    for (U32 n = 0; n < shape.nodes.size(); n++)
      if (shape.nodes[n].nameIndex == nameIndex && match++ == k) {
        found = S32(n);
        break;
      }
    if (found < 0) {
      if (k > 0)
        importError("Sequence import failed: sequence node \"%s\" duplicated more in sequence "
                    "than in shape.",
                    name.text);
      else
        importError("Sequence import failed:  sequence node \"%s\" not found in base shape.",
                    name.text);
      return 0;
    }
    f.nodeMap[U32(i)] = found;
  }
  return 1;
}

// Fields 4 to 20 of the file, each count checked against the bytes left.
static bool readBody(Stream* s, SequenceFile& f) {
  const S32 v = f.version;
  U32 unused = 0;
  if (!s->read(&unused) || !s->read(&f.oldObjectCount))
    return false;
  TSShape::keyframes.clear();
  if (v < 17) {
    S32 k = 0;
    if (!readCount(s, 12, &k))
      return false;
    TSShape::keyframes.setSize(U32(k));
    for (S32 i = 0; i < k; i++) {
      TSShape::Keyframe& kf = TSShape::keyframes[U32(i)];
      if (!s->read(&kf.nodeState) || !s->read(&kf.objectState) || !s->read(&kf.decalState))
        return false;
    }
  }
  S32 n = 0;
  if (v < 22) {
    if (!readCount(s, 20, &n))
      return false;
    f.rotations.setSize(U32(n));
    f.translations.setSize(U32(n));
    for (S32 i = 0; i < n; i++)
      if (!f.rotations[U32(i)].read(s) || !readPoint(s, &f.translations[U32(i)]))
        return false;
  } else {
    if (!readCount(s, 8, &n) || !readQuats(s, n, f.rotations))
      return false;
    if (!readCount(s, 12, &n) || !readPoints(s, n, f.translations))
      return false;
    if (!readCount(s, 4, &n))
      return false;
    f.uniformScales.setSize(U32(n));
    for (S32 i = 0; i < n; i++)
      if (!readFinite(s, &f.uniformScales[U32(i)]))
        return false;
    if (!readCount(s, 12, &n) || !readPoints(s, n, f.alignedScales))
      return false;
    if (!readCount(s, 20, &n) || !readQuats(s, n, f.arbitraryRotations) ||
        !readPoints(s, n, f.arbitraryFactors))
      return false;
    if (!readCount(s, 20, &n) || !readPoints(s, n, f.groundTranslations) ||
        !readQuats(s, n, f.groundRotations))
      return false;
  }
  S32 q = 0;
  // A sequence entry takes at least a name length and 60 bytes of record.
  if (!s->read(&unused) || !readCount(s, 64, &q))
    return false;
  TSShape::kfStart.clear();
  const S32 saveVersion = TSShape::smReadVersion;
  TSShape::smReadVersion = v;
  f.sequences.setSize(U32(q));
  f.sequenceNames.setSize(U32(q));
  bool ok = true;
  for (S32 i = 0; i < q && ok; i++) {
    new (&f.sequences[U32(i)]) TSShape::Sequence();
    ok = readName(s, &f.sequenceNames[U32(i)]) && f.sequences[U32(i)].read(s, false);
  }
  TSShape::smReadVersion = saveVersion;
  if (!ok || (v < 17 && TSShape::kfStart.size() != U32(q)))
    return false;
  if (v > 8) {
    if (!readCount(s, 8, &n))
      return false;
    f.triggers.setSize(U32(n));
    for (S32 i = 0; i < n; i++)
      if (!s->read(&f.triggers[U32(i)].state) || !s->read(&f.triggers[U32(i)].position))
        return false;
  }
  return s->getStatus() == Stream::Ok || s->getStatus() == Stream::EOS;
}

// Every range a sequence reads, in the file's own arrays (object and decal states in the
// shape's), with the shape-side sizes the appended data will give.
static bool checkSequences(const TSShape& shape, const SequenceFile& f) {
  const S32 v = f.version;
  const S64 nodeShift = v < 22 ? f.numNodes : 0;
  const S64 objectShift = S64(shape.objectStates.size()) - f.oldObjectCount;
  for (U32 i = 0; i < f.sequences.size(); i++) {
    const TSShape::Sequence& seq = f.sequences[i];
    const S64 kf = seq.numKeyframes;
    if (kf < 0 || seq.numGroundFrames < 0 || seq.numTriggers < 0)
      return false;
    if (seq.rotationSet.end() > f.numNodes || seq.translationSet.end() > f.numNodes ||
        seq.scaleSet.end() > f.numNodes ||
        seq.visibilitySet.end() > S32(shape.objects.size()) ||
        seq.frameSet.end() > S32(shape.objects.size()) ||
        seq.materialFrameSet.end() > S32(shape.objects.size()) ||
        seq.decalSet.end() > S32(shape.decals.size()) ||
        seq.iflSet.end() > S32(shape.iflMaterials.size()))
      return false;
    const S64 nRot = seq.rotationSet.count(), nTrans = seq.translationSet.count();
    const S64 nScale = seq.scaleSet.count(), nObj = objectMembers(seq);
    const S64 nDecal = seq.decalSet.count();
    S64 baseRot = seq.baseRotation, baseTrans = seq.baseTranslation;
    S64 baseObj = seq.baseObjectState, baseDecal = seq.baseDecalState;
    if (v < 17) {
      // The bases come from the sequence's first keyframe record; its K records must exist.
      const S64 start = TSShape::kfStart[i];
      if (!fitsRange(start, kf, TSShape::keyframes.size()))
        return false;
      if (kf > 0) {
        const TSShape::Keyframe& first = TSShape::keyframes[U32(start)];
        baseRot = baseTrans = first.nodeState;
        baseObj = first.objectState + objectShift;
        baseDecal = first.decalState;
      }
    }
    const S64 rotations = f.rotations.size(), translations = f.translations.size();
    if (!fits(baseRot - nodeShift, nRot, kf, rotations) ||
        !fits(baseTrans - nodeShift, nTrans, kf, translations))
      return false;
    if (v >= 22) {
      if ((seq.flags & TSShape::ShapeScaleUniform) &&
          !fits(seq.baseScale, nScale, kf, f.uniformScales.size()))
        return false;
      if ((seq.flags & TSShape::ShapeScaleAligned) &&
          !fits(seq.baseScale, nScale, kf, f.alignedScales.size()))
        return false;
      if ((seq.flags & TSShape::ShapeScaleArbitrary) &&
          !fits(seq.baseScale, nScale, kf, f.arbitraryFactors.size()))
        return false;
      if (!fitsRange(seq.firstGroundFrame, seq.numGroundFrames, f.groundTranslations.size()))
        return false;
    } else {
      // Scales need version 22; below it the ground frames sit among the node states.
      if (seq.flags & TSShape::ShapeAnyScale)
        return false;
      if (!fitsRange(S64(seq.firstGroundFrame) - nodeShift, seq.numGroundFrames, rotations))
        return false;
    }
    if (!fits(baseObj, nObj, kf, shape.objectStates.size()) ||
        !fits(baseDecal, nDecal, kf, shape.decalStates.size()))
      return false;
    if (!fitsRange(seq.firstTrigger, seq.numTriggers, f.triggers.size()))
      return false;
  }
  return true;
}

static TSIntegerSet remapSet(const TSIntegerSet& set, const Vector<S32>& nodeMap) {
  TSIntegerSet out;
  for (U32 j = 0; j < nodeMap.size(); j++)
    if (set.test(S32(j)))
      out.set(nodeMap[j]);
  return out;
}

static S32 internName(TSShape& shape, const char* text) {
  if (!text[0])
    return -1;
  S32 index = shape.findName(text);
  if (index < 0) {
    shape.names.push_back(StringTable->insert(text, false));
    index = S32(shape.names.size()) - 1;
  }
  return index;
}

bool TSShape::importSequences(Stream* s) {
  SequenceFile f;
  if (!s->read(&f.version)) {
    importError("Sequence import failed:  bad sequence file.");
    return false;
  }
  smReadVersion = f.version;
  // The whole word is the version: an exporter number in the upper half makes it too new.
  if (f.version > smVersion) {
    importError("Sequence import failed:  shape exporter newer than running executable.");
    return false;
  }
  const S32 mapped = mapNodes(*this, s, f);
  if (mapped == 0)
    return false;
  if (mapped < 0 || !readBody(s, f) || !checkSequences(*this, f)) {
    importError("Sequence import failed:  bad sequence file.");
    return false;
  }
  const S32 v = f.version;
  const S32 n = f.numNodes;

  // Below 17 a keyframe names one index for both node-state arrays: they must start the file's
  // states at the same position, so the shorter one is padded with unused rest values.
  if (v < 17) {
    while (nodeTranslations.size() < nodeRotations.size())
      nodeTranslations.push_back(Point3F(0, 0, 0));
    while (nodeRotations.size() < nodeTranslations.size()) {
      Quat8 q;
      q.identity();
      nodeRotations.push_back(q);
    }
  }

  // Bases, all from the sizes before anything is appended.
  const S32 rotationBase = S32(nodeRotations.size()) - (v < 22 ? n : 0);
  const S32 translationBase = S32(nodeTranslations.size()) - (v < 22 ? n : 0);
  const S32 uniformBase = S32(nodeUniformScales.size());
  const S32 alignedBase = S32(nodeAlignedScales.size());
  const S32 arbitraryBase = S32(nodeArbitraryScaleFactors.size());
  const S32 groundBase = v < 22 ? 0 : S32(groundTranslations.size());
  // Wraps like the other bases: only keyframes of sequences with object members use it (checked).
  const S32 objectShift = S32(U32(objectStates.size()) - U32(f.oldObjectCount));
  const S32 triggerBase = S32(triggers.size());

  if (v < 17)
    for (U32 i = 0; i < keyframes.size(); i++) {
      keyframes[i].nodeState = wrapAdd(keyframes[i].nodeState, rotationBase);
      keyframes[i].objectState = wrapAdd(keyframes[i].objectState, objectShift);
    }

  // The node data.
  for (U32 i = 0; i < f.rotations.size(); i++) {
    Quat8 q;
    q.set(f.rotations[i]);
    nodeRotations.push_back(q);
  }
  for (U32 i = 0; i < f.translations.size(); i++)
    nodeTranslations.push_back(f.translations[i]);
  for (U32 i = 0; i < f.uniformScales.size(); i++)
    nodeUniformScales.push_back(f.uniformScales[i]);
  for (U32 i = 0; i < f.alignedScales.size(); i++)
    nodeAlignedScales.push_back(f.alignedScales[i]);
  for (U32 i = 0; i < f.arbitraryRotations.size(); i++) {
    nodeArbitraryScaleRotations.push_back(f.arbitraryRotations[i]);
    nodeArbitraryScaleFactors.push_back(f.arbitraryFactors[i]);
  }
  for (U32 i = 0; i < f.groundTranslations.size(); i++) {
    Quat8 q;
    q.set(f.groundRotations[i]);
    groundTranslations.push_back(f.groundTranslations[i]);
    groundRotations.push_back(q);
  }

  // The sequences.
  const U32 firstNew = sequences.size();
  for (U32 i = 0; i < f.sequences.size(); i++) {
    Sequence seq = f.sequences[i];
    seq.nameIndex = internName(*this, f.sequenceNames[i].text);
    if (v >= 17) {
      seq.baseRotation = wrapAdd(seq.baseRotation, rotationBase);
      seq.baseTranslation = wrapAdd(seq.baseTranslation, translationBase);
    }
    if (v >= 22) {
      if (seq.flags & ShapeScaleUniform)
        seq.baseScale = wrapAdd(seq.baseScale, uniformBase);
      else if (seq.flags & ShapeScaleAligned)
        seq.baseScale = wrapAdd(seq.baseScale, alignedBase);
      else if (seq.flags & ShapeScaleArbitrary)
        seq.baseScale = wrapAdd(seq.baseScale, arbitraryBase);
    }
    seq.rotationSet = remapSet(seq.rotationSet, f.nodeMap);
    seq.translationSet = remapSet(seq.translationSet, f.nodeMap);
    seq.scaleSet = remapSet(seq.scaleSet, f.nodeMap);
    seq.firstTrigger = wrapAdd(seq.firstTrigger, triggerBase);
    seq.firstGroundFrame = wrapAdd(seq.firstGroundFrame, groundBase);
    seq.computeChangeFlags();
    sequences.push_back(seq);
  }
  if (v < 17)
    for (U32 i = 0; i < f.sequences.size(); i++)
      rearrangeKeyframeData(sequences[firstNew + i], kfStart[i]);
  // Below 22 the ground frames are copied out of the node states.
  if (v < 22)
    for (U32 i = firstNew; i < sequences.size(); i++) {
      Sequence& seq = sequences[i];
      const U32 g = groundTranslations.size();
      groundTranslations.increment(U32(seq.numGroundFrames));
      groundRotations.increment(U32(seq.numGroundFrames));
      for (S32 k = 0; k < seq.numGroundFrames; k++) {
        groundTranslations[g + U32(k)] =
            nodeTranslations[U32(seq.firstGroundFrame + k + translationBase)];
        groundRotations[g + U32(k)] = nodeRotations[U32(seq.firstGroundFrame + k + rotationBase)];
      }
      seq.firstGroundFrame = S32(g);
    }
  for (U32 i = 0; i < f.triggers.size(); i++)
    triggers.push_back(f.triggers[i]);
  if (smInitOnRead)
    init();
  return true;
}

// ---- keyframe rearrangement ----------------------------------------------------------------------

void TSShape::rearrangeStates(S32 start, S32 count, S32 perItem, U8* data, S32 size) {
  if (count <= 0 || perItem <= 0 || size <= 0 || !data)
    return;
  const U32 records = U32(count) * U32(perItem);
  Vector<U8> copy;
  copy.setSize(records * U32(size));
  U8* block = data + dsize_t(start) * U32(size);
  memcpy(copy.address(), block, copy.size());
  for (S32 i = 0; i < count; i++)
    for (S32 j = 0; j < perItem; j++)
      memcpy(block + dsize_t(j * count + i) * U32(size),
             copy.address() + dsize_t(i * perItem + j) * U32(size), U32(size));
}

void TSShape::rearrangeKeyframeData(Sequence& seq, S32 startKeyframe, U8* rotations,
                                    U8* translations, U8* objectStatesData, U8* decalStatesData,
                                    S32 rotationSize, S32 translationSize, S32 objectStateSize,
                                    S32 decalStateSize) {
  const S32 k = seq.numKeyframes;
  const S32 nNode = seq.rotationSet.count();
  const S32 nObj = objectMembers(seq);
  const S32 nDecal = seq.decalSet.count();
  if (!rotations && k != 0 && nNode != 0)
    rotations = reinterpret_cast<U8*>(nodeRotations.address());
  if (!translations && k != 0 && nNode != 0)
    translations = reinterpret_cast<U8*>(nodeTranslations.address());
  if (!objectStatesData && k != 0 && nObj != 0)
    objectStatesData = reinterpret_cast<U8*>(objectStates.address());
  if (!decalStatesData && k != 0 && nDecal != 0)
    decalStatesData = reinterpret_cast<U8*>(decalStates.address());
  if (rotationSize < 0)
    rotationSize = S32(sizeof(Quat8));
  if (translationSize < 0)
    translationSize = 12;
  if (objectStateSize < 0)
    objectStateSize = 12;
  if (decalStateSize < 0)
    decalStateSize = 4;
  if (k == 0)
    return;
  const Keyframe& kf = keyframes[U32(startKeyframe)];
  seq.baseRotation = seq.baseTranslation = nNode ? kf.nodeState : 0;
  seq.baseObjectState = nObj ? kf.objectState : 0;
  seq.baseDecalState = nDecal ? kf.decalState : 0;
  rearrangeStates(seq.baseRotation, k, nNode, rotations, rotationSize);
  rearrangeStates(seq.baseTranslation, k, nNode, translations, translationSize);
  rearrangeStates(seq.baseObjectState, k, nObj, objectStatesData, objectStateSize);
  rearrangeStates(seq.baseDecalState, k, nDecal, decalStatesData, decalStateSize);
}

// ---- export -------------------------------------------------------------------------------------

static void writeQuat8(Stream* s, const Quat8& q8) {
  // The file's form of a packed rotation: its value as four S16.
  QuatF q;
  Quat16 q16;
  q16.set(*q8.getQuatF(&q));
  q16.write(s);
}

static void writePoint(Stream* s, const Point3F& p) {
  s->write(p.x);
  s->write(p.y);
  s->write(p.z);
}

void TSShape::exportSequences(Stream* s) {
  s->write(S32(smVersion));
  s->write(S32(nodes.size()));
  for (U32 i = 0; i < nodes.size(); i++)
    writeName(s, nodes[i].nameIndex);
  s->write(U32(0));
  s->write(S32(objects.size()));
  s->write(S32(nodeRotations.size()));
  for (U32 i = 0; i < nodeRotations.size(); i++)
    writeQuat8(s, nodeRotations[i]);
  s->write(S32(nodeTranslations.size()));
  for (U32 i = 0; i < nodeTranslations.size(); i++)
    writePoint(s, nodeTranslations[i]);
  s->write(S32(nodeUniformScales.size()));
  for (U32 i = 0; i < nodeUniformScales.size(); i++)
    s->write(nodeUniformScales[i]);
  s->write(S32(nodeAlignedScales.size()));
  for (U32 i = 0; i < nodeAlignedScales.size(); i++)
    writePoint(s, nodeAlignedScales[i]);
  s->write(S32(nodeArbitraryScaleFactors.size()));
  for (U32 i = 0; i < nodeArbitraryScaleRotations.size(); i++)
    nodeArbitraryScaleRotations[i].write(s);
  for (U32 i = 0; i < nodeArbitraryScaleFactors.size(); i++)
    writePoint(s, nodeArbitraryScaleFactors[i]);
  s->write(S32(groundTranslations.size()));
  for (U32 i = 0; i < groundTranslations.size(); i++)
    writePoint(s, groundTranslations[i]);
  for (U32 i = 0; i < groundRotations.size(); i++)
    writeQuat8(s, groundRotations[i]);
  s->write(U32(0));
  s->write(S32(sequences.size()));
  for (U32 i = 0; i < sequences.size(); i++) {
    writeName(s, sequences[i].nameIndex);
    sequences[i].write(s, false);
  }
  s->write(S32(triggers.size()));
  for (U32 i = 0; i < triggers.size(); i++) {
    s->write(triggers[i].state);
    s->write(triggers[i].position);
  }
}

// Test support of the shape tests: the canonical text of a loaded shape (the same text as
// tools/shapeWriter.py's dump: docs/shape-files.md), the shape tool run at test time, a disc
// with the fixtures' shapes in a folder and in a zip volume made by Debian's zip, and a console
// tap for the reader's messages.
#ifndef KALVO_TESTS_SHAPES_SHAPETEXT_H
#define KALVO_TESTS_SHAPES_SHAPETEXT_H

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"
#include "shapes/tsSkinMesh.h"
#include "shapes/tsSortedMesh.h"
#include "../core/zip/zipFixture.h"

namespace stest {

// The attribute stands on a declaration of its own because GCC does not take one after the
// declarator of a definition. It makes the compiler check the arguments against the format, so
// strings must go in as c_str().
inline std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char* f, ...) {
  // A result holds at most 511 characters; vsnprintf cuts the rest and still ends it with a zero.
  // Lists of open length, such as indices, are therefore built by appending short pieces instead
  // of in one call.
  char buf[512];
  va_list ap;
  va_start(ap, f);
  vsnprintf(buf, sizeof(buf), f, ap);
  va_end(ap);
  return buf;
}

// Nine significant digits are enough to tell two different 32-bit floats apart, so equal text
// means equal values: 0.1f prints as 0.100000001. With fewer digits, a small rounding difference
// between reader and tool could pass unseen.
inline std::string g(F32 x) { return fmt("%.9g", double(x)); }
inline std::string g3(const Point3F& p) { return g(p.x) + " " + g(p.y) + " " + g(p.z); }

// Gives a finished line with its own newline, so callers append it straight to the text. An empty
// set still gives its line, with the name and no numbers.
template <class Set> std::string members(const char* name, const Set& set) {
  std::string s = fmt(" set %s", name);
  // next moves i on by reference. The loop counts on start and next reaching MaxMembers when no
  // member is left.
  for (int i = set.start(); i < TSIntegerSet::MaxMembers; set.next(i))
    s += fmt(" %d", i);
  return s + "\n";
}

// Every stored and derived field, one record a line.
inline std::string canonicalText(const TSShape& sh) {
  // The whole text grows in this one string, and w ends each record with a newline. The order of
  // the blocks below is part of the format: moving one breaks the match with the tool's dump.
  std::string o;
  auto w = [&](const std::string& line) { o += line + "\n"; };
  w(fmt("shape %d %d 0x%x", sh.readVersion, sh.exporterVersion, sh.shapeFlags));
  // The strings from g are temporaries that live until the end of the full expression, so their
  // c_str() pointers stay valid through the fmt call. Storing such a pointer first would leave it
  // dangling.
  w(fmt("smallest %s %d", g(sh.smallestVisibleSize).c_str(), sh.smallestVisibleDetail));
  w("radius " + g(sh.radius) + " " + g(sh.secondRadius));
  w("center " + g3(sh.center));
  w("bounds " + g3(sh.bounds.min) + " " + g3(sh.bounds.max));
  w(fmt("counts %d %d %d", sh.frameCount, sh.materialFrameCount, sh.totalVertexCount));
  // The default rotations and translations are indexed by node number, so both lists need at least
  // as many entries as there are nodes. Quaternion parts print as their stored integers, which
  // keeps rounding out of the comparison.
  for (U32 i = 0; i < sh.nodes.size(); i++) {
    const TSShape::Node& n = sh.nodes[i];
    const Quat16& q = sh.defaultRotations[i];
    w(fmt("node %u %d %d %d %d %d rot %d %d %d %d trans ", i, n.nameIndex, n.parentIndex,
          n.firstObject, n.firstChild, n.nextSibling, q.x, q.y, q.z, q.w) +
      g3(sh.defaultTranslations[i]));
  }
  for (U32 i = 0; i < sh.objects.size(); i++) {
    const TSShape::Object& b = sh.objects[i];
    w(fmt("object %u %d %d %d %d %d %d", i, b.nameIndex, b.numMeshes, b.startMeshIndex,
          b.nodeIndex, b.nextSibling, b.firstDecal));
  }
  for (U32 i = 0; i < sh.decals.size(); i++) {
    const TSShape::Decal& d = sh.decals[i];
    w(fmt("decal %u %d %d %d %d %d", i, d.nameIndex, d.numMeshes, d.startMeshIndex,
          d.objectIndex, d.nextSibling));
  }
  for (U32 i = 0; i < sh.iflMaterials.size(); i++) {
    const TSShape::IflMaterial& f = sh.iflMaterials[i];
    w(fmt("ifl %u %d %d %d %d %d", i, f.nameIndex, f.materialSlot, f.firstFrame,
          f.firstFrameTimeIndex, f.numFrames));
  }
  // The sub-shape data lies in parallel arrays; the length of subShapeFirstNode drives the loop
  // and the others must be at least as long.
  for (U32 i = 0; i < sh.subShapeFirstNode.size(); i++)
    w(fmt("subshape %u %d %d %d %d %d %d %d", i, sh.subShapeFirstNode[i], sh.subShapeNumNodes[i],
          sh.subShapeFirstObject[i], sh.subShapeNumObjects[i], sh.subShapeFirstDecal[i],
          sh.subShapeNumDecals[i], sh.firstTranslucentObject[i]));
  for (U32 i = 0; i < sh.objectStates.size(); i++)
    w(fmt("objectstate %u %s %d %d", i, g(sh.objectStates[i].visibility).c_str(),
          sh.objectStates[i].frameIndex, sh.objectStates[i].materialFrameIndex));
  for (U32 i = 0; i < sh.decalStates.size(); i++)
    w(fmt("decalstate %u %d", i, sh.decalStates[i].frameIndex));
  // alphaIn and alphaOut are kept outside the Detail record, one entry per detail at the same
  // index.
  for (U32 i = 0; i < sh.details.size(); i++) {
    const TSShape::Detail& d = sh.details[i];
    w(fmt("detail %u %d %d %d %s %s %s %d %s %s", i, d.nameIndex, d.subShape, d.objectDetail,
          g(d.size).c_str(), g(d.averageError).c_str(), g(d.maxError).c_str(), d.polyCount,
          g(sh.alphaIn[i]).c_str(), g(sh.alphaOut[i]).c_str()));
  }
  for (U32 i = 0; i < sh.sequences.size(); i++) {
    const TSShape::Sequence& s = sh.sequences[i];
    w(fmt("sequence %u %d %d %s %d %d %d %d %d %d %d %d %d %s %d 0x%x 0x%x", i, s.nameIndex,
          s.numKeyframes, g(s.duration).c_str(), s.baseRotation, s.baseTranslation, s.baseScale,
          s.baseObjectState, s.baseDecalState, s.firstGroundFrame, s.numGroundFrames,
          s.firstTrigger, s.numTriggers, g(s.startOffset).c_str(), s.priority, s.flags,
          s.changeFlags));
    // Eight set lines follow each sequence line. They bypass w because members has already added
    // the newlines.
    o += members("rotation", s.rotationSet) + members("translation", s.translationSet) +
         members("scale", s.scaleSet) + members("visibility", s.visibilitySet) +
         members("frame", s.frameSet) + members("materialFrame", s.materialFrameSet) +
         members("decal", s.decalSet) + members("ifl", s.iflSet);
  }
  // Shared by the node and ground rotations, whose packed parts are read through getters.
  auto q8 = [](const Quat8& q) {
    return fmt("%d %d %d %d", q.getX(), q.getY(), q.getZ(), q.getW());
  };
  for (U32 i = 0; i < sh.nodeRotations.size(); i++)
    w(fmt("noderot %u ", i) + q8(sh.nodeRotations[i]));
  for (U32 i = 0; i < sh.nodeTranslations.size(); i++)
    w(fmt("nodetrans %u ", i) + g3(sh.nodeTranslations[i]));
  for (U32 i = 0; i < sh.nodeUniformScales.size(); i++)
    w(fmt("uscale %u ", i) + g(sh.nodeUniformScales[i]));
  for (U32 i = 0; i < sh.nodeAlignedScales.size(); i++)
    w(fmt("ascale %u ", i) + g3(sh.nodeAlignedScales[i]));
  for (U32 i = 0; i < sh.nodeArbitraryScaleFactors.size(); i++)
    w(fmt("arbfactor %u ", i) + g3(sh.nodeArbitraryScaleFactors[i]));
  for (U32 i = 0; i < sh.nodeArbitraryScaleRotations.size(); i++) {
    const Quat16& q = sh.nodeArbitraryScaleRotations[i];
    w(fmt("arbrot %u %d %d %d %d", i, q.x, q.y, q.z, q.w));
  }
  for (U32 i = 0; i < sh.groundRotations.size(); i++)
    w(fmt("groundrot %u ", i) + q8(sh.groundRotations[i]));
  for (U32 i = 0; i < sh.groundTranslations.size(); i++)
    w(fmt("groundtrans %u ", i) + g3(sh.groundTranslations[i]));
  for (U32 i = 0; i < sh.triggers.size(); i++)
    w(fmt("trigger %u 0x%x ", i, sh.triggers[i].state) + g(sh.triggers[i].position));
  for (U32 i = 0; i < sh.names.size(); i++)
    w(fmt("name %u ", i) + sh.names[i]);
  for (U32 i = 0; i < sh.meshes.size(); i++) {
    const TSMesh* m = sh.meshes[i];
    // An empty slot still gets a line, so the numbers of later meshes stay equal to their index in
    // sh.meshes, which the startMeshIndex values of objects and decals are compared against.
    if (!m) {
      w(fmt("mesh %u null", i));
      continue;
    }
    // The slot, not the mesh's own type field, decides that this is a decal. Its record has a
    // different layout, so the loop continues past the common mesh lines below.
    if (sh.meshInDecal(S32(i))) {
      const TSDecalMesh* d = asDecalMesh(sh.meshes[i]);
      w(fmt("mesh %u decal %u %u %u %d", i, d->primitives.size(), d->indices.size(),
            d->startPrimitive.size(), d->materialIndex));
      for (U32 j = 0; j < d->primitives.size(); j++)
        w(fmt(" prim %u %d %d 0x%x", j, d->primitives[j].firstIndex, d->primitives[j].indexCount,
              d->primitives[j].materialWord));
      std::string line = " indices";
      for (U32 j = 0; j < d->indices.size(); j++)
        line += fmt(" %u", d->indices[j]);
      w(line);
      for (U32 j = 0; j < d->startPrimitive.size(); j++) {
        line = fmt(" frame %u %d", j, d->startPrimitive[j]);
        // Texgen planes may be fewer than the frames; a frame without them ends after its start
        // primitive. With them, eight numbers follow: four of S, then four of T. texgenT must be
        // as long as texgenS.
        if (j < d->texgenS.size())
          for (const Point4F* p : {&d->texgenS[j], &d->texgenT[j]})
            line += " " + g(p->x) + " " + g(p->y) + " " + g(p->z) + " " + g(p->w);
        w(line);
      }
      continue;
    }
    // Fetched ahead of the header line, which prints how many there are.
    ToolVector<Point2F> uv;
    m->getUVs(1, uv);
    w(fmt("mesh %u 0x%x %d %d %d %d %u %u %u %u %d", i, m->typeAndFlags, m->vertexFrames,
          m->texCoordFrames, m->vertsInFrame, m->shareParent, m->vertexArray.size(), uv.size(),
          m->normalCodes.size(), m->mergeSaveStart, m->getNumPolys()));
    w(" bounds " + g3(m->boundsBox.min) + " " + g3(m->boundsBox.max) + " center " +
      g3(m->boundsCenter) + " radius " + g(m->boundsRadius));
    // Runs over the full vertex array, not just vertsInFrame, so the vertices of later frames are
    // compared too.
    for (U32 j = 0; j < m->vertexArray.size(); j++)
      w(fmt(" vert %u ", j) + g3(m->vertexArray[j].vertPoint) + " " +
        g3(m->vertexArray[j].vertNormal));
    for (U32 j = 0; j < uv.size(); j++)
      w(fmt(" tvert %u ", j) + g(uv[j].x) + " " + g(uv[j].y));
    for (U32 j = 0; j < m->drawPrims.size(); j++)
      w(fmt(" prim %u %d %d 0x%x", j, m->drawPrims[j].firstIndex, m->drawPrims[j].indexCount,
            m->drawPrims[j].materialWord));
    std::string line = " indices";
    for (U32 j = 0; j < m->indexArray.size(); j++)
      line += fmt(" %u", m->indexArray[j]);
    w(line);
    line = " merge";
    for (U32 j = 0; j < m->mergeTargets.size(); j++)
      line += fmt(" %u", m->mergeTargets[j]);
    w(line);
    // The first number is the size of the set, not a member: size 32 with materials 0 and 2 gives
    // " materials 32 0 2".
    line = fmt(" materials %u", m->usedMaterials.getSize());
    for (U32 j = 0; j < m->usedMaterials.getSize(); j++)
      if (m->hasMaterial(j))
        line += fmt(" %u", j);
    w(line);
    // static_cast checks nothing at run time, so this type test is what makes the cast below
    // valid. The sorted mesh block further down works the same way.
    if (m->getMeshType() == TSMesh::SkinMeshType) {
      const TSSkinMesh* sk = static_cast<const TSSkinMesh*>(m);
      for (U32 j = 0; j < sk->nodeIndex.size(); j++)
        w(fmt(" bone %u %d", j, sk->nodeIndex[j]));
      for (U32 j = 0; j < sk->initialTransforms.size(); j++) {
        line = fmt(" transform %u", j);
        for (F32 x : sk->initialTransforms[j].m)
          line += " " + g(x);
        w(line);
      }
      // Entry j is spread over three parallel arrays: a vertex, a bone and the weight between
      // them.
      for (U32 j = 0; j < sk->vertexIndex.size(); j++)
        w(fmt(" entry %u %d %d ", j, sk->vertexIndex[j], sk->boneIndex[j]) + g(sk->weight[j]));
      // Bounded by the separate initialVertCount, which must not exceed what initialVerts holds.
      for (U32 j = 0; j < sk->initialVertCount; j++) {
        const TSSkinVert& v = sk->initialVerts[j];
        w(fmt(" skinvert %u ", j) + g3(v.point) + " " + g3(v.normal) + " " + g(v.weight0) + " " +
          g(v.weight1));
      }
      for (U32 j = 0; j < sk->batches.size(); j++)
        w(fmt(" run %u %u %u %u", j, sk->batches[j].vertexCount, sk->batches[j].firstBone,
              sk->batches[j].boneCount));
      line = " batchbones";
      for (S32 b : sk->batchBones)
        line += fmt(" %d", b);
      w(line);
      line = " extra";
      for (F32 x : sk->extraWeights)
        line += " " + g(x);
      w(line);
    }
    if (m->getMeshType() == TSMesh::SortedMeshType) {
      const TSSortedMesh* sm = static_cast<const TSSortedMesh*>(m);
      for (U32 j = 0; j < sm->clusterArray.size(); j++) {
        const TSSortedMesh::Cluster& c = sm->clusterArray[j];
        w(fmt(" cluster %u %d %d ", j, c.firstPrim, c.endPrim) + g3(c.planeNormal) + " " +
          g(c.planeOffset) + fmt(" %d %d", c.frontNext, c.backNext));
      }
      for (U32 j = 0; j < sm->frameStartCluster.size(); j++)
        w(fmt(" sortframe %u %d %d %d", j, sm->frameStartCluster[j], sm->frameFirstVertex[j],
              sm->frameVertexTotal[j]));
      // Looped by its own length, since the list need not match the number of sort frames printed
      // above.
      line = " texframes";
      for (U32 j = 0; j < sm->frameFirstTexCoord.size(); j++)
        line += fmt(" %d", sm->frameFirstTexCoord[j]);
      w(line + fmt(" depthwrite %d", sm->depthWriteAlways ? 1 : 0));
    }
  }
  // A shape without a material list simply gives no material lines.
  if (const TSMaterialList* ml = sh.materialList)
    for (U32 i = 0; i < ml->size(); i++) {
      // A null name prints as "-", because handing null to %s is undefined. The S32 casts below
      // fit the map indices to %d, so an unsigned index with all bits set would print as -1.
      const char* name = ml->getMaterialName(i);
      w(fmt("material %u %s 0x%x %d %d %d %d %s %s", i, name ? name : "-", ml->getFlags(i),
            S32(ml->getReflectanceMapIndex(i)), S32(ml->getBumpMapIndex(i)),
            S32(ml->getDetailMapIndex(i)), S32(ml->getLightMapIndex(i)),
            g(ml->getDetailMapScale(i)).c_str(), g(ml->getReflectionAmount(i)).c_str()));
    }
  return o;
}

// ---- the tool -----------------------------------------------------------------------------------

inline std::string tool() { return std::string(KALVO_TEST_PYTHON) + " tools/shapeWriter.py"; }
// The path is relative, so it resolves only when the tests run from the top of the source tree, as
// does the one in tool.
inline std::string fixture(const std::string& name) {
  return "tests/src/shapes/fixtures/" + name + ".json";
}

// Runs a command in the source tree; its standard output, or "<failed>".
inline std::string capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p)
    return "<failed>";
  char buf[65536];
  size_t n;
  // Appending by count keeps zero bytes in the output. A read of 0 ends the loop, at end of file
  // or on an error.
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
    out.append(buf, n);
  // pclose waits for the command and gives its status. A nonzero status discards what was read, so
  // partial output is never mistaken for a full result.
  return pclose(p) == 0 ? out : "<failed>";
}

// Gives the raw status of system, not the exit code: on Linux an exit code of 1 comes back as 256.
// Compare it with 0 only.
inline int run(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()); }

// A file that cannot be opened reads as an empty string, the same as an empty file. Binary mode
// leaves the bytes unchanged.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A shape read from bytes (a memory stream), or null.
inline TSShape* readBytes(const std::string& bytes) {
  // The flags open the stream for reading and not for writing; the const_cast only satisfies the
  // pointer type. The caller receives a raw pointer that nothing here keeps or deletes.
  MemStream s(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  return static_cast<TSShape*>(constructTSShape(s));
}

// The bytes write gives.
inline std::string writeBytes(TSShape& shape) {
  // The shape must fit in 1 << 20 = 1048576 bytes. The stream position after write is the count of
  // bytes produced, and cutting there leaves out the unused zeros of the buffer.
  std::vector<char> buf(1 << 20);
  MemStream s(U32(buf.size()), buf.data(), false, true);
  shape.write(&s);
  return std::string(buf.data(), s.getPosition());
}

// ---- the console tap ----------------------------------------------------------------------------

inline std::vector<std::string>& printed() {
  // One list for the whole test program, made on first use; an inline function shares its static
  // between source files.
  static std::vector<std::string> lines;
  return lines;
}
// Clears first, so a test sees only lines printed after its own call. The lambda captures nothing
// and copies each line, so the tap depends on neither a test's locals nor the console's buffer.
inline void tapOn() {
  printed().clear();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { printed().push_back(line); });
}
// The collected lines stay until the next tapOn and can still be checked afterwards.
// Shapes::TearDown calls this as well, so a test that stops early leaves no tap behind.
inline void tapOff() { Con::setPrintTap(nullptr); }
// Matches a whole line exactly; a substring does not count, and neither order nor repeats are
// checked.
inline bool printedLine(const std::string& line) {
  for (const std::string& l : printed())
    if (l == line)
      return true;
  return false;
}

}  // namespace stest

#endif

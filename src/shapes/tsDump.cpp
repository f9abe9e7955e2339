// The text dump of a shape instance's shape: its details, the node tree of each sub-shape with
// the objects and decals on each node, the skins (objects on no node), the sequences and the
// material flags. A diagnostic: written with the stream's raw write, CR LF line ends, no
// terminating zero. Detail sizes are printed truncated toward zero.
#include <stdarg.h>
#include <stdio.h>

#include "math/mMathFn.h"
#include "platform/platform.h"

#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"

namespace {

// One formatted piece; longer pieces (a very long name) are written in full.
void put(Stream& s, const char* fmt, ...) {
  char small[256];
  va_list ap;
  va_start(ap, fmt);
  // The return value is the length the whole text needs, even when the buffer cut it short. It is
  // negative on an encoding error, and then nothing is written.
  const int n = vsnprintf(small, sizeof(small), fmt, ap);
  va_end(ap);
  if (n <= 0)
    return;
  // The terminator needs a place too: 255 characters still fit here, 256 take the longer path.
  if (size_t(n) < sizeof(small)) {
    s.write(U32(n), small);
    return;
  }
  Vector<char> big;
  big.setSize(U32(n) + 1);
  // The first vsnprintf used up the argument list, so it must be started again before the text is
  // formatted a second time.
  va_start(ap, fmt);
  vsnprintf(big.address(), big.size(), fmt, ap);
  va_end(ap);
  s.write(U32(n), big.address());
}

// Writes runs of at most 32 spaces, so 70 goes out as 32, 32 and 6. Zero or a negative count
// writes nothing.
void blanks(Stream& s, S32 n) {
  static const char kSpaces[] = "                                ";
  while (n > 0) {
    const S32 k = n < 32 ? n : 32;
    s.write(U32(k), kSpaces);
    n -= k;
  }
}

// Keeps a null pointer from reaching a %s conversion.
const char* nameOr(const TSShape* shape, S32 index, const char* none) {
  const char* n = shape->getName(index);
  return n ? n : none;
}

// " %i" for every k below the object's mesh count whose mesh is there, with size k of the list;
// meshes past the list's end have no size to print and are left out.
void meshSizes(Stream& s, const TSShape* shape, const TSShape::Object& obj,
               const Vector<int>& sizes) {
  // k picks both the size and the mesh slot, so the caller's list must be in the order of the
  // object's meshes.
  for (S32 k = 0; k < obj.numMeshes && U32(k) < sizes.size(); k++) {
    const S32 slot = obj.startMeshIndex + k;
    if (slot >= 0 && U32(slot) < shape->meshes.size() && shape->meshes[U32(slot)])
      put(s, " %i", sizes[U32(k)]);
  }
}

}  // namespace

void TSShapeInstance::dump(Stream& stream) {
  const TSShape* shape = mShape;
  if (!shape)
    return;
  put(stream, "\r\nShape Hierarchy:\r\n");
  put(stream, "\r\n   Details:\r\n");
  for (const TSShape::Detail& d : shape->details)
    put(stream, "      %s, Subtree %i, objectDetail %i, size %i\r\n", nameOr(shape, d.nameIndex, ""),
        d.subShape, d.objectDetail, int(mTruncS32(d.size)));

  put(stream, "\r\n   Subtrees:\r\n");
  for (U32 i = 0; i < shape->subShapeFirstNode.size(); i++) {
    put(stream, "      Subtree %i\r\n", int(i));
    // Holds only this sub-shape's details, in detail order; dumpNode passes the same list down the
    // whole tree.
    Vector<int> sizes;
    for (const TSShape::Detail& d : shape->details)
      if (d.subShape == S32(i))
        sizes.push_back(int(mTruncS32(d.size)));
    const S32 first = shape->subShapeFirstNode[i];
    const S32 count = i < shape->subShapeNumNodes.size() ? shape->subShapeNumNodes[i] : 0;
    // Starts at nodes without a parent only, since dumpNode reaches their descendants by
    // recursion.
    for (S32 n = first; n < first + count; n++)
      if (n >= 0 && U32(n) < shape->nodes.size() && shape->nodes[U32(n)].parentIndex < 0)
        dumpNode(stream, 3, n, sizes);
  }

  // A skin hangs on no node and so belongs to no subtree here; its meshes are paired with the
  // sizes of all details.
  Vector<int> detailSizes;
  for (const TSShape::Detail& d : shape->details)
    detailSizes.push_back(int(mTruncS32(d.size)));
  bool anySkin = false;
  for (const TSShape::Object& obj : shape->objects) {
    if (obj.nodeIndex >= 0)
      continue;
    // The heading waits for the first skin, so a shape without skins prints neither heading nor
    // closing blank line.
    if (!anySkin)
      put(stream, "\r\n   Skins:\r\n");
    anySkin = true;
    put(stream, "      Skin %s with following details: ", nameOr(shape, obj.nameIndex, ""));
    meshSizes(stream, shape, obj, detailSizes);
    put(stream, "\r\n");
  }
  if (anySkin)
    put(stream, "\r\n");

  put(stream, "\r\n   Sequences:\r\n");
  for (U32 i = 0; i < shape->sequences.size(); i++)
    put(stream, "      %3d: %s\r\n", int(i), nameOr(shape, shape->sequences[i].nameIndex, "(none)"));

  const TSMaterialList* materials = shape->materialList;
  if (!materials)
    return;
  put(stream, "\r\n   Material list:\r\n");
  for (U32 i = 0; i < materials->size(); i++) {
    const U32 flags = materials->getFlags(i);
    const char* name = materials->getMaterialName(i);
    // Wrapping in one direction is enough to count as tiled.
    const bool tiled = (flags & (TSMaterialList::MaterialWrapS | TSMaterialList::MaterialWrapT)) != 0;
    put(stream, "   material #%i: \"%s\"%s.", int(i), name ? name : "", tiled ? "" : " not tiled");
    static const struct {
      U32 flag;
      const char* text;
    } kUses[] = {{TSMaterialList::MaterialIflPlaceholder, "  Place holder for ifl."},
                 {TSMaterialList::MaterialIflFrame, "  Ifl frame."},
                 {TSMaterialList::MaterialUsedAsDetailMap, "  Used as a detail map."},
                 {TSMaterialList::MaterialUsedAsBumpMap, "  Used as a bump map."},
                 {TSMaterialList::MaterialUsedAsReflectanceMap, "  Used as a reflectance map."}};
    for (const auto& use : kUses)
      if (flags & use.flag)
        put(stream, "%s", use.text);
    if (flags & TSMaterialList::MaterialTranslucent) {
      // Additive is tested first and wins when both blend flags are set. Without the translucent
      // flag neither is reported.
      if (flags & TSMaterialList::MaterialAdditive)
        put(stream, "  Additive-translucent.");
      else if (flags & TSMaterialList::MaterialSubtractive)
        put(stream, "  Subtractive-translucent.");
      else
        put(stream, "  Translucent.");
    }
    put(stream, "\r\n");
  }
}

// Prints one node's line, its objects with their decals, then its children one level deeper. The
// first object shares the line with the node's name and later ones are indented to line up under
// it.
void TSShapeInstance::dumpNode(Stream& stream, int level, int node, Vector<int>& detailSizes) {
  const TSShape* shape = mShape;
  if (node < 0 || U32(node) >= shape->nodes.size())
    return;
  const char* name = nameOr(shape, shape->nodes[U32(node)].nameIndex, "");
  blanks(stream, 3 * level);
  put(stream, "%s", name);

  // The column where the name ends: a four-letter name at level 3 gives 4 + 9 = 13.
  const S32 width = S32(dStrlen(name)) + 3 * level;
  bool first = true;
  for (MeshObjectInstance& mo : mMeshObjects) {
    if (mo.nodeIndex != node)
      continue;
    if (!first)
      blanks(stream, width);
    first = false;
    const TSShape::Object& obj = *mo.object;
    put(stream, " --> Object %s with following details: ", nameOr(shape, obj.nameIndex, ""));
    meshSizes(stream, shape, obj, detailSizes);
    put(stream, "\r\n");
    dumpDecals(stream, width + 3, &mo);
  }
  // Each object ends its own line, so only a node without objects still needs the line end.
  if (first)
    put(stream, "\r\n");

  // Children are looked for only after their parent, which relies on nodes being stored parent
  // first. As the index grows with each call, the recursion ends even if parent indices form a
  // loop.
  for (U32 n = U32(node) + 1; n < shape->nodes.size(); n++)
    if (shape->nodes[n].parentIndex == node)
      dumpNode(stream, level + 1, int(n), detailSizes);
}

void TSShapeInstance::dumpDecals(Stream& stream, int indent, MeshObjectInstance* object) {
  for (const DecalObjectInstance& decal : mDecalObjects) {
    // Decals are matched by address, so the caller must pass the element of mMeshObjects itself
    // and not a copy.
    if (decal.targetObject != object)
      continue;
    blanks(stream, indent);
    put(stream, "  Decal named \"%s\" on above object.\r\n",
        nameOr(mShape, decal.decalObject ? decal.decalObject->nameIndex : -1, ""));
  }
}

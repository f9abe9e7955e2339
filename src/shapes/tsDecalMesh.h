// TSDecalMesh: the decal of one detail of a decal object. It borrows the vertices of the mesh it
// lies on (`targetMesh`) and carries its own primitives, indices into the target's vertices,
// per decal frame a first primitive and the S and T texture-generation planes, and one material.
// Placed in the shape's block like the meshes; no virtual operations, so it is never destroyed
// through TSMesh (the shape clears the decal slots before it runs the mesh destructors).
//
// Stored form (after the slot's type word 2): below version 20 a guard and 15 skipped words;
// primitive count, per primitive (start, count) in the 16-bit area and its material word in the
// 32-bit area; index count and the indices (16-bit area); below 20 three skipped words and a
// guard; frame count and the frames' first primitives; from version 19 the S planes then the T
// planes (four words each per frame); the material index; a guard.
#ifndef KALVO_SHAPES_TSDECALMESH_H
#define KALVO_SHAPES_TSDECALMESH_H

#include "math/mPoint.h"
#include "platform/types.h"
#include "shapes/tsMesh.h"

class TSMaterialList;

class TSDecalMesh {
public:
  TSMesh* targetMesh = nullptr;
  ToolVector<TSDrawPrimitive> primitives;
  ToolVector<U16> indices;
  ToolVector<S32> startPrimitive;
  ToolVector<Point4F> texgenS;
  ToolVector<Point4F> texgenT;
  S32 materialIndex = -1;

  // Nothing is drawn on this console: the decal pass only sets up and resets its state.
  void render(S32 frame, S32 decalFrame, TSMaterialList* materials);
  static void initDecalMaterials();
  // After the decal objects: client arrays, polygon offset, texturing and blending off, depth
  // writes on, culling off; the fade and the render data's fog values saved for decals back.
  static void resetDecalMaterials();

  // Reads the record; a record whose ranges break the shape's rules fails the read through
  // TSShape::alloc (primitives inside the indices, first primitives inside the primitives,
  // the material in the material list or -1).
  void assemble(bool skip);
  // The record in the version-25 form.
  void disassemble() const;

  // A decal mesh of a mesh slot (type 2), placed in the block (or a scratch record when skipped).
  static TSDecalMesh* assembleDecal(bool skip);

  // What initDecalMaterials saves for the reset (nothing draws decals, so they keep their values
  // unless a caller stores them).
  static F32 smSavedFade;
  static S32 smSavedFogMethod;
  static F32 smSavedAlwaysAlpha;
};

// The shape's mesh slots are TSMesh pointers; a decal object's slots hold decal meshes.
inline TSDecalMesh* asDecalMesh(TSMesh* slot) { return reinterpret_cast<TSDecalMesh*>(slot); }
inline TSMesh* asMeshSlot(TSDecalMesh* decal) { return reinterpret_cast<TSMesh*>(decal); }

#endif

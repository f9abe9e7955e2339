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

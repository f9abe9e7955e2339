// InteriorMap: the brushes of a brush map file (interiorMapRes.h) placed in the world. It loads
// its file ("File") through the resource manager, converts the shared resource's texture planes
// once (texels into normalised coordinates of the scaled-down geometry), draws every brush but
// portals and triggers with its textures, and answers ray casts (every brush) and convex queries
// (solid brushes) in object space. The server and client copies share one resource: the first
// object that adds a file scales its brushes by the file's "geometry_scale", once.
//
// Ghost update after NetObject's: flag [affine transform, scale x y z as raw little-endian
// floats, file name (at most 255 characters)] when dirty bit 0x1; flag [render mode, 32 bits]
// when dirty bit 0x2. The first update carries both.
//
// InteriorMapConvex (convex type 6) is the collision proxy of one brush: its support function
// answers the origin for every direction (the brush is not searched), so GJK-based queries see a
// point; poly-list queries see the brush's faces.
#ifndef KALVO_INTERIOR_INTERIORMAP_H
#define KALVO_INTERIOR_INTERIORMAP_H

#include "collision/convex.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "interior/interiorMapRes.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "scene/sceneObject.h"

class InteriorMap;

class InteriorMapConvex : public Convex {
public:
  InteriorMapConvex() { mType = InteriorMapConvexType; }
  ~InteriorMapConvex() override = default;

  Box3F getBoundingBox() const override;
  Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale) const override;
  Point3F support(const Point3F& v) const override;
  void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) override;
  void getPolyList(AbstractPolyList* list) override;
  // Adds the edge (base + min(a, b), base + max(a, b)) unless an equal one is found at or after
  // position base of the feature's edge list.
  static void addEdge(U32 a, U32 b, U32 base, ConvexFeature* cf);

  InteriorMap* pOwner = nullptr;
  U32 brushIndex = 0;
  Box3F box;  // the brush's bounds in object space
};

class InteriorMap : public SceneObject {
  typedef SceneObject Parent;

public:
  enum : U32 { InteriorMapObjectType = 0x100 };
  enum InteriorMapMasks : U32 { PlacementMask = 0x1, RenderModeMask = 0x2 };

  InteriorMap();
  ~InteriorMap() override;
  DECLARE_CONOBJECT(InteriorMap);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void buildConvex(const Box3F& box, Convex* convex) override;
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseState) override;

  // File name and path: the directory part with its separator, or the working directory.
  bool setPath(const char* file);
  bool loadTextures();
  // Texture planes of the resource from texels into normalised coordinates (with the texture
  // sizes, 16 x 16 for a texture not loaded) and the axes times the geometry scale. False for a
  // resource of neither dialect.
  bool calcTexgenDiv();
  bool render();

  // Brush editing and queries kept for tools.
  void removeBrush(S32 index);
  S32 getBrushIndex(U32 id) const;
  U32 getTextureCount() const;
  const char* getTextureName(S32 index) const;
  const char* getTexturePathway() const { return mTexPath; }
  Point2I getTextureSize(S32 index) const;

  InteriorMapResource* getResource() const { return mInteriorRes; }
  StringTableEntry getFileName() const { return mFileName; }
  StringTableEntry getFilePath() const { return mFilePath; }
  U32 getRenderMode() const { return mRenderMode; }

private:
  bool mLoaded = false;
  TextureHandle* mTextures = nullptr;  // one per texture name, once loaded
  U32 mTextureCount = 0;
  TextureHandle* mWhiteTexture = nullptr;
  StringTableEntry mFileName;
  StringTableEntry mFilePath;
  StringTableEntry mTexPath;
  U32 mRenderMode = 0;
  Resource<InteriorMapResource> mInteriorRes;
  Convex* mConvexList;
};

#endif

// Test support of the scene layer (tests only; never in the program): two console classes that
// stand for the world objects and zone managers of later subsystems.
//
// TestSceneBox (parent SceneObject): ghostable, not scope-always. Fields "box" (the object box,
// six numbers, default -0.5 -0.5 -0.5 0.5 0.5 0.5), "typeMask" (1), "color" ("r g b a"), "label",
// "globalBounds". onAdd sets its boxes and type, then addToScene; a field written later applies
// at once. Its ghost carries transform, scale, box, type, colour and label (a move or a field
// change marks them). Methods:
//   getZones()      "count zone ..." in the object's chain order
//   getBinRange()   "minX maxX minY maxY"
//   getSide()       "server", "client" or "none" (the container it sits in)
// Geometry: castRay against the twelve triangles of its object box (castRayTriangle), giving the
// object-space face normal and the "material" field (0); buildPolyList hands its object box to
// the list (addBox) as producers do.
// Convexes (convexTestSupport.cpp): buildConvex answers with a BoxConvex of its object box (an
// OrthoBoxConvex when the field "orthoConvex" is set) by the building protocol, kept in
// mConvexList, which it nukes when it leaves the scene.
// As a connection's scope object it scopes through the server scene graph from its position
// along its y axis, "scopeRange" (1000) far.
//
// Drawing (sceneRenderSupport.cpp): fields "sortType" (3), "translucent", "sortKey" and
// "tieBreaker" fill the one render image a box inserts per state and key, when the state says it
// is rendered (point images, translucent type 4, get their reference point; plane images, type 5,
// the quad through the box's centre across its y axis). renderObject draws the six faces in the
// box's colour under the object projection, render transform and scale, alpha-blended without
// depth writes when translucent, the colour mixed toward the state's fog colour by
// getHazeAndFog(distance to its centre, centre z - camera z), and appends its label to
// "$TestScene::drawn" (space-separated).
//
// TestZoneManager (parent SceneObject, not ghosted): fields "box" and "zones" (N). It registers
// N zones, equal slabs of its box along x (unregistered when it leaves), and sits in the outdoor
// zone itself. getPointZone: the slab holding the point, 0 outside the box;
// getOverlappingZones: the slabs the object's box touches, true when it also reaches outside;
// scopeObject marks its zones in scope and returns "portalOut" (true); prepRenderImage marks its
// zones rendered with the state's base frustum and viewport and returns "portalOut". Method
// getZoneRangeStart().
//
// TestSceneView (parent GuiTSCtrl): fields "cameraPos", "cameraYaw" (degrees about z), "fov"
// (degrees), "nearPlane", "farPlane", "renderMask", "cullBack" (true); renderWorld empties
// "$TestScene::drawn", clears depth, turns the depth test and (with "cullBack") back-face
// culling on and renders the client scene graph.
// sceneSetFog(color, fogDistance, visibleDistance [, "visible min max percent r g b" ...]) sets
// the client graph's fog as the sky would.
#ifndef KALVO_TESTS_SCENE_SCENETESTSUPPORT_H
#define KALVO_TESTS_SCENE_SCENETESTSUPPORT_H

#include "collision/convex.h"
#include "core/stream.h"
#include "scene/sceneObject.h"

class BoxConvex;

class TestSceneBox : public SceneObject {
  typedef SceneObject Parent;

public:
  enum { StateBit = 1 };
  TestSceneBox();
  ~TestSceneBox() override;
  DECLARE_CONOBJECT(TestSceneBox);
  static void initPersistFields();
  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  // A field written from script after onAdd applies at once (boxes, bins, zones, the ghost).
  void onStaticModified(const char* slotName) override;
  void setTransform(const MatrixF& mat) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  // As a shape object's: the query from its position and y axis, "scopeRange" as the visible
  // range, then the server scene graph's scopeScene.
  void onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query) override;
  // C++ tests: makes an unregistered box a client-side object (as a ghost is).
  void markAsClientCopy() { mNetworkFlags |= GhostFlag; }
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
  bool buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
  void buildConvex(const Box3F& box, Convex* convex) override;
  // A convex of this box's kind (BoxConvex, or OrthoBoxConvex with "orthoConvex"), not in any
  // list: the mover's own convex in tests. Owned by the caller.
  BoxConvex* makeConvex();

  Box3F mBox;
  S32 mBoxType = 1;
  ColorF mColor;
  StringTableEntry mLabel;
  bool mWantGlobalBounds = false;
  F32 mScopeRange = 1000.0f;
  Convex mConvexList;
  bool mOrthoConvex = false;

  // Drawing (sceneRenderSupport.cpp).
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZoneState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  S32 mSortType = 3;
  bool mTranslucent = false;
  S32 mSortKey = 0;
  bool mTieBreaker = false;
  S32 mMaterial = 0;
};

class TestZoneManager : public SceneObject {
  typedef SceneObject Parent;

public:
  TestZoneManager();
  DECLARE_CONOBJECT(TestZoneManager);
  static void initPersistFields();
  bool onAdd() override;
  void onRemove() override;
  bool onSceneAdd(SceneGraph* graph) override;
  void onSceneRemove() override;
  U32 getPointZone(const Point3F& p) override;
  bool getOverlappingZones(SceneObject* obj, U32* zones, U32* numZones) override;
  // Marks its own zones in scope; goes on outward when "portalOut" is set.
  bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState) override;

  Box3F mBox;
  S32 mZones = 1;
  bool mPortalOut = true;

  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZoneState) override;
};

#endif

// TSShape: everything a shape file (".dts") holds, loaded once and shared by every object that
// shows the shape: the node hierarchy and its rest pose, the objects and decals hanging on the
// nodes, the detail levels and their sub-shapes, the sequences with their keyframe arrays, the
// triggers, the IFL (frame-list) materials, the name table, the meshes and the material list.
//
// Memory. Every ToolVector member and every mesh lives in one block (`memoryBlock`) that the
// reader sizes in a counting pass and fills in a second pass over the same data (tsShapeRead.cpp,
// TSShapeAlloc); the Vector members own heap arrays. Names are interned (case-insensitive).
//
// Invariants a loaded shape keeps (the reader refuses files that break them): a parent node
// precedes its children; every node, object, decal, sub-shape, mesh, material, name and IFL index
// is in range; sub-shape ranges lie inside their arrays; a sequence's keyframes (base + members x
// keyframes) lie inside their arrays; at most 192 nodes, objects, decals and IFL materials (the
// capacity of a TSIntegerSet).
//
// Main thread only; one shape is read at a time (the reader's state is process-wide).
#ifndef KALVO_SHAPES_TSSHAPE_H
#define KALVO_SHAPES_TSSHAPE_H

#include "core/resManager.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "shapes/tsTransform.h"

class Stream;
class TSMesh;
class TSMaterialList;
class TSShapeInstance;
class TSLastDetail;

// A non-owning view of count elements at a pointer; never allocates or frees.
template <class T> class ToolVector {
public:
  T* addr = nullptr;
  U32 sz = 0;

  void set(const void* p, U32 n) {
    addr = static_cast<T*>(const_cast<void*>(p));
    sz = n;
  }
  U32 size() const { return sz; }
  bool empty() const { return sz == 0; }
  T* address() const { return addr; }
  T& operator[](U32 i) const { return addr[i]; }
  T* begin() const { return addr; }
  T* end() const { return addr + sz; }
};

// The stream object through which shapes and meshes are assembled from, and disassembled into,
// the three typed areas of a shape file: 32-bit words, 16-bit values and bytes.
//
// Read mode: three cursors, each bounded by its area's end. A request for more elements than an
// area has left (or a negative count) fails the read: the cursor stays, the result is null (or
// 0), and `failed()` is true until the next setRead. Reservations and copies into the destination
// are multiplied by the skip multiplier (0 in skip mode) while the cursors always advance by the
// full amount. The destination is null in the counting pass (only the byte count grows) and the
// block made by doAlloc in the copying pass, which the count of the first pass bounds.
//
// Write mode: three growable buffers; a full buffer grows to the next multiple of 1024 elements
// above its capacity plus the elements being appended.
class TSShapeAlloc {
public:
  TSShapeAlloc() = default;
  ~TSShapeAlloc();
  TSShapeAlloc(const TSShapeAlloc&) = delete;
  TSShapeAlloc& operator=(const TSShapeAlloc&) = delete;

  // Read mode over areas of size32 words, size16 values and size8 bytes. Guard counters reset,
  // skip multiplier 1, failure cleared; with clear the destination is null and the count 0.
  void setRead(S32* buff32, S16* buff16, S8* buff8, bool clear, U32 size32, U32 size16,
               U32 size8);
  // The counted bytes as a zeroed destination block (platform allocator); the count restarts.
  void doAlloc();

  S32 get32();
  void get32(S32* dst, S32 n);
  void get16(S16* dst, S32 n);
  S16 get16();
  S8 get8();
  S32* getPointer32(S32 n);
  S16* getPointer16(S32 n);
  S8* getPointer8(S32 n);
  S32* allocShape32(S32 n);
  S16* allocShape16(S32 n);
  S8* allocShape8(S32 n);
  S32* copyToShape32(S32 n, bool returnSource = false);
  S16* copyToShape16(S32 n, bool returnSource = false);
  S8* copyToShape8(S32 n, bool returnSource = false);
  void align32();
  void align32B();
  // Rounds the destination up to the host's pointer alignment (mesh objects and the mesh
  // pointer array hold host pointers).
  void alignPointer();
  // One guard from each area; compared with nothing.
  void checkGuard();
  void setSkipMode(bool skip) { mMult = skip ? 0 : 1; }
  bool isSkipping() const { return mMult == 0; }
  // Whole elements left in each area.
  U32 left32() const { return mEnd32 - mCursor32; }
  U32 left16() const { return mEnd16 - mCursor16; }
  U32 left8() const { return mEnd8 - mCursor8; }
  // Marks the read as failed (a record the caller found inconsistent).
  void fail() { mFailed = true; }
  bool failed() const { return mFailed; }

  // Write mode: empty buffers, guard counters 0, multiplier 1.
  void setWrite();
  void set32(S32 v);
  void set16(S16 v);
  void set8(S8 v);
  void copyToBuffer32(const S32* src, S32 n);
  void copyToBuffer16(const S16* src, S32 n);
  void copyToBuffer8(const S8* src, S32 n);
  // Appends each area's guard counter and advances the counters.
  void setGuard();
  S32* getBuffer32() const { return mBuf32; }
  S16* getBuffer16() const { return mBuf16; }
  S8* getBuffer8() const { return mBuf8; }
  S32 getBufferSize32() const { return S32(mCount32); }
  S32 getBufferSize16() const { return S32(mCount16); }
  S32 getBufferSize8() const { return S32(mCount8); }
  // Frees the three write buffers.
  void freeBuffers();

  U32 getSize() const { return mSize; }
  S8* getBuffer() const { return mDest; }
  // Gives the destination block to the caller (the shape), which frees it with dFree.
  S8* takeBuffer() {
    S8* b = mDest;
    mDest = nullptr;
    mAllocated = 0;
    return b;
  }
  S32 getPrevGuard32() const { return mGuard32 - 1; }
  S16 getPrevGuard16() const { return S16(mGuard16 - 1); }
  S8 getPrevGuard8() const { return S8(mGuard8 - 1); }
  S32 getSaveGuard32() const { return mSaveGuard32; }
  S16 getSaveGuard16() const { return mSaveGuard16; }
  S8 getSaveGuard8() const { return mSaveGuard8; }

private:
  template <class T> T* reserve(U32 bytes);
  template <class T> static void append(T*& buf, U32& count, U32& cap, const T* src, U32 n);

  bool mWriteMode = false;
  S32* mCursor32 = nullptr;
  S16* mCursor16 = nullptr;
  S8* mCursor8 = nullptr;
  S32* mEnd32 = nullptr;
  S16* mEnd16 = nullptr;
  S8* mEnd8 = nullptr;
  S32* mBuf32 = nullptr;
  S16* mBuf16 = nullptr;
  S8* mBuf8 = nullptr;
  U32 mCount32 = 0, mCount16 = 0, mCount8 = 0;
  U32 mCap32 = 0, mCap16 = 0, mCap8 = 0;
  S32 mGuard32 = 0;
  S16 mGuard16 = 0;
  S8 mGuard8 = 0;
  S32 mSaveGuard32 = 0;
  S16 mSaveGuard16 = 0;
  S8 mSaveGuard8 = 0;
  S8* mDest = nullptr;
  U32 mSize = 0;       // bytes reserved so far
  U32 mAllocated = 0;  // bytes of the destination block
  U32 mMult = 1;
  bool mFailed = false;
};

class TSShape : public ResourceInstance {
public:
  struct Node {
    S32 nameIndex;
    S32 parentIndex;
    S32 firstObject;  // derived by init
    S32 firstChild;
    S32 nextSibling;
  };
  struct Object {
    S32 nameIndex;
    S32 numMeshes;
    S32 startMeshIndex;
    S32 nodeIndex;
    S32 nextSibling;  // derived by init
    S32 firstDecal;
  };
  struct Decal {
    S32 nameIndex;
    S32 numMeshes;
    S32 startMeshIndex;
    S32 objectIndex;
    S32 nextSibling;  // derived by init
  };
  struct IflMaterial {
    S32 nameIndex;
    S32 materialSlot;
    S32 firstFrame;  // set when the frame lists are read
    S32 firstFrameTimeIndex;
    S32 numFrames;
  };
  struct ObjectState {
    F32 visibility;
    S32 frameIndex;
    S32 materialFrameIndex;
  };
  struct DecalState {
    S32 frameIndex;
  };
  struct Trigger {
    U32 state;
    F32 position;
  };
  struct Detail {
    S32 nameIndex;
    S32 subShape;  // negative: a billboard detail
    S32 objectDetail;
    F32 size;  // negative: never selected
    F32 averageError;
    F32 maxError;
    S32 polyCount;  // derived by init
  };

  enum SequenceFlags : U32 {
    ShapeScaleUniform = 0x1,
    ShapeScaleAligned = 0x2,
    ShapeScaleArbitrary = 0x4,
    ShapeBlend = 0x8,
    ShapeCyclic = 0x10,
    ShapeMakePath = 0x20,
    ShapeIflRead = 0x40,  // shape only: the IFL frame lists have been read
    ShapeHasTranslucency = 0x80,  // shape only: some sub-shape has a translucent object
    ShapeAnyScale = ShapeScaleUniform | ShapeScaleAligned | ShapeScaleArbitrary,
  };

  struct Sequence {
    S32 nameIndex = -1;
    S32 numKeyframes = 0;
    F32 duration = 0;
    S32 baseRotation = 0;
    S32 baseTranslation = 0;
    S32 baseScale = 0;
    S32 baseObjectState = 0;
    S32 baseDecalState = 0;
    S32 firstGroundFrame = 0;
    S32 numGroundFrames = 0;
    S32 firstTrigger = 0;
    S32 numTriggers = 0;
    F32 startOffset = 0;  // seconds
    TSIntegerSet rotationSet;
    TSIntegerSet translationSet;
    TSIntegerSet scaleSet;
    TSIntegerSet visibilitySet;
    TSIntegerSet frameSet;
    TSIntegerSet materialFrameSet;
    TSIntegerSet decalSet;
    TSIntegerSet iflSet;
    S32 priority = 0;
    U32 flags = 0;
    U32 changeFlags = 0;  // derived when read

    enum ChangeFlags : U32 {
      TransformDirty = 0x1,
      VisDirty = 0x2,
      FrameDirty = 0x4,
      MatFrameDirty = 0x8,
      DecalDirty = 0x10,
      IflDirty = 0x20,
    };

    bool testFlags(U32 f) const { return (flags & f) != 0; }
    bool animatesScale() const { return testFlags(ShapeAnyScale); }
    bool animatesUniformScale() const { return testFlags(ShapeScaleUniform); }
    bool animatesAlignedScale() const { return testFlags(ShapeScaleAligned); }
    bool animatesArbitraryScale() const { return testFlags(ShapeScaleArbitrary); }
    bool isBlend() const { return testFlags(ShapeBlend); }
    bool isCyclic() const { return testFlags(ShapeCyclic); }
    bool makePath() const { return testFlags(ShapeMakePath); }

    // The record in the form of the version being read (TSShape::smReadVersion); false when the
    // stream fails or a set is malformed.
    bool read(Stream* s, bool readNameIndex = true);
    // The version-25 form.
    bool write(Stream* s, bool writeNameIndex = true) const;
    void computeChangeFlags();
  };

  // ---- members ------------------------------------------------------------------------------
  ToolVector<Node> nodes;
  ToolVector<Object> objects;
  ToolVector<Decal> decals;
  ToolVector<IflMaterial> iflMaterials;
  ToolVector<ObjectState> objectStates;
  ToolVector<DecalState> decalStates;
  ToolVector<S32> subShapeFirstNode;
  ToolVector<S32> subShapeFirstObject;
  ToolVector<S32> subShapeFirstDecal;
  ToolVector<S32> subShapeNumNodes;
  ToolVector<S32> subShapeNumObjects;
  ToolVector<S32> subShapeNumDecals;
  ToolVector<Detail> details;
  ToolVector<Quat16> defaultRotations;
  ToolVector<Point3F> defaultTranslations;
  S32 frameCount = 0;
  S32 materialFrameCount = 0;
  ToolVector<S32> firstTranslucentObject;
  ToolVector<TSMesh*> meshes;
  ToolVector<F32> alphaIn;
  ToolVector<F32> alphaOut;

  Vector<Sequence> sequences;
  Vector<Quat8> nodeRotations;
  Vector<Point3F> nodeTranslations;
  Vector<F32> nodeUniformScales;
  Vector<Point3F> nodeAlignedScales;
  Vector<Quat16> nodeArbitraryScaleRotations;
  Vector<Point3F> nodeArbitraryScaleFactors;
  Vector<Quat8> groundRotations;
  Vector<Point3F> groundTranslations;
  Vector<Trigger> triggers;
  Vector<F32> iflFrameEndTimes;
  Vector<TSLastDetail*> billboardDetails;
  Vector<const char*> names;

  S8* memoryBlock = nullptr;
  TSMaterialList* materialList = nullptr;
  F32 radius = 0;
  F32 secondRadius = 0;  // not interpreted
  Point3F center = Point3F(0, 0, 0);
  Box3F bounds = Box3F(0, 0, 0, 0, 0, 0);
  S32 exporterVersion = 0;
  F32 smallestVisibleSize = 0;
  S32 smallestVisibleDetail = 0;
  S32 readVersion = -1;
  U32 shapeFlags = 0;
  bool sequencesConstructed = false;
  S32 vertexBuffer = -1;
  S32 textureCallbackKey = -1;
  Vector<S32> objectVertexSlots;
  S32 totalVertexCount = 0;

  // ---- statics ------------------------------------------------------------------------------
  static constexpr S32 smVersion = 25;
  static S32 smReadVersion;
  static F32 smAlphaOutLastDetail;
  static F32 smAlphaInBillboard;
  static F32 smAlphaOutBillboard;
  static F32 smAlphaInDefault;
  static F32 smAlphaOutDefault;
  static S32 smNumSkipLoadDetails;
  static bool smInitOnRead;
  static TSShapeAlloc alloc;
  // Test-only: makes the reader and writer take the byte-swapping path of a big-endian host.
  static bool smTestSwapBytes;

  TSShape();
  ~TSShape() override;
  TSShape(const TSShape&) = delete;
  TSShape& operator=(const TSShape&) = delete;

  const char* getName(S32 i) const { return i >= 0 && U32(i) < names.size() ? names[i] : nullptr; }
  S32 findName(const char* name) const;
  S32 findNode(S32 nameIndex) const;
  S32 findObject(S32 nameIndex) const;
  S32 findDecal(S32 nameIndex) const;
  // Whether mesh slot i belongs to a decal object (it then holds a TSDecalMesh or nothing) or
  // to an object.
  bool meshInDecal(S32 slot) const;
  bool meshInObject(S32 slot) const;
  // Files below version 23: the skins of slots meshCount.. (per detail d a run from
  // detailFirstSkin[d] of detailSkinCount[d]) become objects on no node, one mesh a detail, with
  // rest states after the existing objects' (the assembly reserved the room for both).
  // Converts a file below version 19 (smReadVersion set, version word read) into the three areas
  // of a version-19 file, in host order; reads the sequences and material list into the shape.
  // False when a count does not fit the bytes left or the file ends early.
  bool readOldShape(Stream* s, Vector<S32>& words32, Vector<S16>& words16, Vector<S8>& bytes);
  void fixupOldSkins(S32 meshCount, S32 skinCount, S32 detailCount, const S32* detailFirstSkin,
                     const S32* detailSkinCount);
  S32 findIflMaterial(S32 nameIndex) const;
  S32 findDetail(S32 nameIndex) const;
  S32 findSequence(S32 nameIndex) const;
  // The lookups other pieces call by text: findName, then the record lookup; -1 when absent.
  S32 findNode(const char* name) const { return findNode(findName(name)); }
  S32 findObject(const char* name) const { return findObject(findName(name)); }
  S32 findDetail(const char* name) const { return findDetail(findName(name)); }
  S32 findSequence(const char* name) const { return findSequence(findName(name)); }

  // Keyframe values: the k-th member of the sequence's set at keyframe kf.
  const Quat8& getRotation(const Sequence& s, S32 k, S32 kf) const {
    return nodeRotations[U32(s.baseRotation + k * s.numKeyframes + kf)];
  }
  const Point3F& getTranslation(const Sequence& s, S32 k, S32 kf) const {
    return nodeTranslations[U32(s.baseTranslation + k * s.numKeyframes + kf)];
  }
  F32 getUniformScale(const Sequence& s, S32 k, S32 kf) const {
    return nodeUniformScales[U32(s.baseScale + k * s.numKeyframes + kf)];
  }
  const Point3F& getAlignedScale(const Sequence& s, S32 k, S32 kf) const {
    return nodeAlignedScales[U32(s.baseScale + k * s.numKeyframes + kf)];
  }
  void getArbitraryScale(const Sequence& s, S32 k, S32 kf, TSScale* out) const {
    const U32 i = U32(s.baseScale + k * s.numKeyframes + kf);
    nodeArbitraryScaleRotations[i].getQuatF(&out->rotate);
    out->scale = nodeArbitraryScaleFactors[i];
  }
  const ObjectState& getObjectState(const Sequence& s, S32 k, S32 kf) const {
    return objectStates[U32(s.baseObjectState + k * s.numKeyframes + kf)];
  }
  const DecalState& getDecalState(const Sequence& s, S32 k, S32 kf) const {
    return decalStates[U32(s.baseDecalState + k * s.numKeyframes + kf)];
  }

  bool getSequencesConstructed() const { return sequencesConstructed; }
  void setSequencesConstructed(bool on) { sequencesConstructed = on; }

  void init();
  void initMaterialList();
  bool preloadMaterialList();
  void computeBounds(S32 dl, Box3F& box) const;
  // ---- convex-hull accelerators (tsConvexHull.cpp) ------------------------------------------
  // The welded frame-0 vertices of one detail level's meshes (mesh space, identity transform),
  // one unit normal per face (three packed floats each) and per vertex its local feature as a
  // byte string: V, V hull vertex indices; E, E pairs of positions in that vertex part; F, F
  // records of face index and three positions. Every count and index is one byte, so a detail
  // whose hull has more than 256 vertices or faces, or whose vertex feature holds more than 255
  // vertices, edges or faces, gets no accelerator (null, with one console error).
  struct ConvexHullAccelerator {
    S32 vertexCount = 0;
    Point3F* vertices = nullptr;
    Point3F* faceNormals = nullptr;
    U8** featureStrings = nullptr;
    ConvexHullAccelerator() = default;
    ~ConvexHullAccelerator();
    ConvexHullAccelerator(const ConvexHullAccelerator&) = delete;
    ConvexHullAccelerator& operator=(const ConvexHullAccelerator&) = delete;
  };
  // One slot per detail, null until built; hullAcceleratorRefused marks the details that do
  // not fit the format (not tried again). init and the destructor delete them.
  Vector<ConvexHullAccelerator*> hullAccelerators;
  Vector<U8> hullAcceleratorRefused;
  // Null for -1 and for a detail outside the shape; built on the first request.
  ConvexHullAccelerator* getAccelerator(S32 dl);
  void computeAccelerator(S32 dl);
  // Every mesh of the detail builds its hull planes; true when all did (also when none).
  bool buildConvexHull(S32 dl) const;
  // Deletes the accelerators and sizes the slots to the details (init, destructor).
  void resetAccelerators(U32 slots);

  // The billboard details (tsLastDetail.cpp): created once, by the first instance that loads
  // materials, from each billboard detail's parameter word (bits 0-6 equator steps, 7-12 polar
  // steps, 13-18 polar angle in pi/128, 19-22 the detail photographed, 23-30 the picture size,
  // 31 poles); deleted with the shape.
  void setupBillboardDetails(TSShapeInstance* instance);
  void clearBillboardDetails();
  void clearDynamicData() {}

  // The file (tsShapeRead.cpp).
  bool read(Stream* s);
  // The end of every read: frame memory back, and on failure the shape emptied and refused.
  bool finishRead(bool ok, U32 mark);
  void write(Stream* s);
  bool assembleShape();
  void disassembleShape();
  void readIflMaterials(const char* shapeFolder);
  S32 readName(Stream* s, bool addName);
  void writeName(Stream* s, S32 nameIndex);
  static void fixEndian(S32* buff32, S16* buff16, S8* buff8, S32 count32, S32 count16,
                        S32 count8);

  // ---- sequence files (tsSequenceFile.cpp, docs/shape-files.md) ------------------------------
  // A keyframe record of a sequence file below version 17: the node-, object- and decal-state
  // indices of that keyframe's first animated item.
  struct Keyframe {
    S32 nodeState;
    S32 objectState;
    S32 decalState;
  };
  // Process-wide like smReadVersion: the keyframe records of the file being read, and the first
  // keyframe of each sequence read from a file below 17 in reading order (Sequence::read appends).
  static Vector<Keyframe> keyframes;
  static Vector<S32> kfStart;
  // Appends the file's sequences with the node data they use; false (and the shape unchanged)
  // when the file is refused. Sets smReadVersion to the file's version.
  bool importSequences(Stream* s);
  // Writes every sequence and the keyframe data in the version-25 layout.
  void exportSequences(Stream* s);
  // Files below 17 store states keyframe by keyframe; the shape item by item. Null arrays are the
  // shape's own, negative sizes the shape's record sizes.
  void rearrangeKeyframeData(Sequence& seq, S32 startKeyframe, U8* rotations = nullptr,
                             U8* translations = nullptr, U8* objectStates = nullptr,
                             U8* decalStates = nullptr, S32 rotationSize = -1,
                             S32 translationSize = -1, S32 objectStateSize = -1,
                             S32 decalStateSize = -1);
  void rearrangeStates(S32 start, S32 count, S32 perItem, U8* data, S32 size);
  // Sequence files imported into this shape by shape constructors (interned names): a later
  // constructor's preload skips them, so an earlier failure does not import them twice.
  Vector<const char*> constructedSequenceFiles;

private:
  bool checkSkip(S32 meshNum, S32& curObject, S32& curDecal, S32 skipDL) const;
  // The consistency checks made after the counting pass (and on the sequences).
  bool validate() const;
  // Empties every view into the areas or the block (a refused file keeps nothing).
  void clearViews();
  // Destroys the meshes built in the block, frees it and empties the views.
  void releaseBlock();
};

// The ".dts" resource loader: a new shape read from the stream, or null when it is refused.
ResourceInstance* constructTSShape(Stream& stream);
// Registers constructTSShape for ".dts" (the resource manager must exist).
void registerShapeResourceConstructor();
// The heap report's hook: live mesh vertices and their bytes (32 a vertex).
void tsMeshVertexCount(U32* vertices, U32* bytes);

#endif

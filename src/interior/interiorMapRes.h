// InteriorMapResource: a brush map (".map" text) read into its entities, the texture names its
// faces use and one ConvexBrush per brush; registered for ".map" (constructInteriorMAP).
//
// Text form: entities are blocks "{" ... "}" of "key" "value" lines and brush sub-blocks; a brush
// is "{" plane lines "}" or "{" brushDef "{" plane lines "}" "}"; a plane line is three points
// "( x y z )" followed by a texture name and its mapping. Two mapping dialects are read:
//   Valve 220   TEX [ ux uy uz ushift ] [ vx vy vz vshift ] rotation scaleX scaleY
//   Quake       TEX shiftX shiftY rotation scaleX scaleY
// The first plane line of the file decides the dialect for the whole file; the Quake 3 form (a
// texture matrix in parentheses after the points) is refused, and so are tokens longer than
// the tokenizer holds, unclosed quotes and entities whose text ends before their "}". Patches
// ("patchDef2") are skipped. A face's plane is n = (p1 - p2) x (p3 - p2) normalised, d = -n.p2,
// normals pointing out of the brush. Texture planes are stored in texels (before the brush map
// object divides them by the texture sizes); keys, classes and texture names compare ignoring
// case, and the texture list keeps the first spelling of a name.
//
// `write` emits the Valve 220 form with unit texture axes (lines end in CR LF).
#ifndef KALVO_INTERIOR_INTERIORMAPRES_H
#define KALVO_INTERIOR_INTERIORMAPRES_H

#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

class ConvexBrush;
class Stream;
class Tokenizer;

class InteriorMapResource : public ResourceInstance {
public:
  enum BrushType : U32 { Structure = 0, Detail = 1, Collision = 2, Portal = 3, Trigger = 4 };
  enum MapType : U32 { Undecided = 0, Valve220 = 1, Quake = 2, Quake3 = 3 };
  // Status the reader gives a brush with three points of a plane line on one line.
  enum : U32 { BadPlanePoints = 5 };

  struct Property {
    StringTableEntry key;
    StringTableEntry value;
  };
  struct Entity {
    StringTableEntry classname;
    Vector<Property> properties;
    Entity();
    // The value of the first property whose key equals key ignoring case, or null.
    StringTableEntry getValue(const char* key) const;
  };

  Vector<Entity*> mEntities;          // file order, owned
  Vector<StringTableEntry> mMaterials;  // texture names in order of first use
  Vector<ConvexBrush*> mBrushes;      // file order, owned
  U32 mMapType = Undecided;
  F32 mGeometryScale = 1.0f;
  bool mTexGensDivided = false;  // set by the brush map object once it converted the planes
  U32 mNextBrushID = 0;
  Entity* mWorldSpawn = nullptr;

  InteriorMapResource() {}
  ~InteriorMapResource() override;
  InteriorMapResource(const InteriorMapResource&) = delete;
  InteriorMapResource& operator=(const InteriorMapResource&) = delete;

  // Opens a disc file and reads it; false ("Unable to open %s") when it cannot be opened, or
  // when reading fails.
  bool load(const char* path);
  // Tokenizes and parses the whole stream, processes every brush and gives the ids; the status
  // text of every brush that did not come out good is logged as an error. False when the file
  // was refused or an entity was broken: what was read before stays in the resource,
  // unprocessed.
  bool read(Stream& stream);
  bool write(Stream& stream) const;

  // The name, or "error" (with a warning) for an index outside the list.
  const char* getTextureName(U32 index) const;
  // Position of name ignoring case, or -1.
  S32 getTextureIndex(const char* name) const;
  // Position of name ignoring case, appended when missing.
  U32 addTexture(const char* name);
  U32 getNextBrushID() { return mNextBrushID++; }
  // True when the three points span a plane.
  static bool validatePlane(const Point3F& p1, const Point3F& p2, const Point3F& p3);

  // Quake texture axes of a face with the normalised normal n; S and T in texels per unit.
  static void quakeTextureVecs(const Point3F& n, F32 shiftX, F32 shiftY, F32 rotation,
                               F32 scaleX, F32 scaleY, PlaneF* s, PlaneF* t);

private:
  class Parser;
  friend class Parser;
  void writeBrush(Stream& stream, U32 index, char* line, U32 lineSize) const;
};

// The ".map" loader: the resource read from the stream, or null when reading fails.
ResourceInstance* constructInteriorMAP(Stream& stream);

#endif

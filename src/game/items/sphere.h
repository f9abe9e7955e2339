// Sphere: triangle meshes approximating the unit sphere, refined on demand.
//
// A sphere starts from one of three solids inscribed in the unit sphere, named by their triangle
// count: the tetrahedron (4), the octahedron (8) or the icosahedron (20). Level 0 is that solid;
// level n + 1 splits every triangle of level n into four at its edge midpoints, each pushed out
// to unit length, in the order (p0, m01, m02), (m01, p1, m12), (m02, m01, m12), (m02, m12, p2).
// Midpoints are per triangle, so neighbours hold their own copies of shared corners. Normals are
// (p1 - p0) x (p2 - p0), unnormalised (twice the triangle's area): they point inwards on the
// tetrahedron and the octahedron, outwards on the icosahedron.
//
// Ownership: the three base meshes are built once per program on first use, shared by every
// sphere and never freed; the meshes of level 1 and above belong to their sphere. Levels stop
// at MaxLevel (4^5 = 1024 times the base's triangles). Main thread only.
#ifndef KALVO_GAME_ITEMS_SPHERE_H
#define KALVO_GAME_ITEMS_SPHERE_H

#include "core/tVector.h"
#include "math/mPoint.h"

class Sphere {
public:
  enum : U32 { Tetrahedron = 4, Octahedron = 8, Icosahedron = 20, MaxLevel = 5 };

  struct Triangle {
    Point3F pnt[3];
    Point3F normal;
  };
  struct TriangleMesh {
    U32 numPoly = 0;
    Triangle* poly = nullptr;
  };

  // baseType is 4, 8 or 20 (the caller's obligation; anything else asserts).
  explicit Sphere(U32 baseType);
  ~Sphere();
  Sphere(const Sphere&) = delete;
  Sphere& operator=(const Sphere&) = delete;

  // The mesh of that level (above MaxLevel: MaxLevel), building the missing levels below it.
  TriangleMesh* getMesh(U32 level = 0);
  // The number of levels built so far (1 .. MaxLevel + 1).
  U32 getLevelCount() const { return mDetails.size(); }

  // A new mesh of four times the triangles (the caller owns it: freeMesh).
  static TriangleMesh* subdivideMesh(const TriangleMesh* prevMesh);
  static void calcNormals(TriangleMesh* mesh);
  static void freeMesh(TriangleMesh* mesh);
  static TriangleMesh* createTetrahedron();
  static TriangleMesh* createOctahedron();
  static TriangleMesh* createIcosahedron();

private:
  Vector<TriangleMesh*> mDetails;  // level n at index n; index 0 is a shared base mesh
};

#endif

// The sphere meshes (sphere.h).
#include "game/items/sphere.h"

#include "math/mMathFn.h"
#include "platform/platformAssert.h"

namespace {

// Builds triangle approximations of the unit sphere from small corner and face tables. baseMesh
// turns a pair of tables into a mesh once and hands the same pointer to later callers. A Sphere
// keeps that shared mesh at index 0 of mDetails, and getMesh appends finer ones, each made by
// subdivideMesh from the one before. The destructor therefore frees from index 1 on.
constexpr F32 kTetraS = 0.57735026f;  // 1 / sqrt(3)
const Point3F kTetraPoints[4] = {
    {kTetraS, kTetraS, kTetraS}, {-kTetraS, -kTetraS, kTetraS},
    {-kTetraS, kTetraS, -kTetraS}, {kTetraS, -kTetraS, -kTetraS}};
const U8 kTetraFaces[4][3] = {{0, 1, 2}, {0, 3, 1}, {2, 1, 3}, {3, 0, 2}};

const Point3F kOctaPoints[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const U8 kOctaFaces[8][3] = {{0, 4, 2}, {2, 4, 1}, {1, 4, 3}, {3, 4, 0},
                             {0, 2, 5}, {2, 1, 5}, {1, 3, 5}, {3, 0, 5}};

// phi / sqrt(1 + phi^2) and 1 / sqrt(1 + phi^2), phi the golden ratio.
constexpr F32 kIcoA = 0.85065079f;
constexpr F32 kIcoB = 0.52573109f;
const Point3F kIcoPoints[12] = {
    {kIcoA, kIcoB, 0},  {-kIcoA, kIcoB, 0}, {-kIcoA, -kIcoB, 0}, {kIcoA, -kIcoB, 0},
    {kIcoB, 0, kIcoA},  {kIcoB, 0, -kIcoA}, {-kIcoB, 0, -kIcoA}, {-kIcoB, 0, kIcoA},
    {0, kIcoA, kIcoB},  {0, -kIcoA, kIcoB}, {0, -kIcoA, -kIcoB}, {0, kIcoA, -kIcoB}};
// The corner order of a row decides which side its normal falls on, and subdivideMesh passes that
// order on, so swapping two indices flips the face and everything refined from it.
const U8 kIcoFaces[20][3] = {
    {4, 8, 7},  {4, 7, 9},  {5, 6, 11},  {5, 10, 6}, {0, 4, 3},  {0, 3, 5},  {2, 7, 1},
    {2, 1, 6},  {8, 0, 11}, {8, 11, 1},  {9, 10, 3}, {9, 2, 10}, {8, 4, 0},  {11, 0, 5},
    {4, 9, 3},  {5, 3, 10}, {7, 8, 1},   {6, 1, 11}, {7, 2, 9},  {6, 10, 2}};

// One base solid from its tables: filled on the first call, shared and never freed after.
template <U32 N>
Sphere::TriangleMesh* baseMesh(Sphere::TriangleMesh** slot, const Point3F* points,
                               const U8 (&faces)[N][3]) {
  if (!*slot) {
    Sphere::TriangleMesh* mesh = new Sphere::TriangleMesh;
    mesh->numPoly = N;
    mesh->poly = new Sphere::Triangle[N];
    for (U32 i = 0; i < N; i++)
      for (U32 k = 0; k < 3; k++)
        mesh->poly[i].pnt[k] = points[faces[i][k]];
    Sphere::calcNormals(mesh);
    *slot = mesh;
  }
  return *slot;
}

Sphere::TriangleMesh* gTetrahedron = nullptr;
Sphere::TriangleMesh* gOctahedron = nullptr;
Sphere::TriangleMesh* gIcosahedron = nullptr;

// The midpoint of a chord lies inside the sphere: tetrahedron corners 0 and 1 average to (0, 0,
// 0.577), which becomes (0, 0, 1). Opposite points must not be passed, since their midpoint has no
// direction.
Point3F unitMidpoint(const Point3F& a, const Point3F& b) {
  Point3F m = (a + b) * 0.5f;
  m.normalize();
  return m;
}

}  // namespace

Sphere::TriangleMesh* Sphere::createTetrahedron() {
  return baseMesh(&gTetrahedron, kTetraPoints, kTetraFaces);
}
Sphere::TriangleMesh* Sphere::createOctahedron() {
  return baseMesh(&gOctahedron, kOctaPoints, kOctaFaces);
}
Sphere::TriangleMesh* Sphere::createIcosahedron() {
  return baseMesh(&gIcosahedron, kIcoPoints, kIcoFaces);
}

Sphere::Sphere(U32 baseType) {
  TriangleMesh* base = nullptr;
  switch (baseType) {
    case Tetrahedron: base = createTetrahedron(); break;
    case Octahedron: base = createOctahedron(); break;
    case Icosahedron: base = createIcosahedron(); break;
    default: AssertFatal(false, "Sphere: the base type is 4, 8 or 20"); break;
  }
  mDetails.push_back(base);
}

Sphere::~Sphere() {
  for (U32 i = 1; i < mDetails.size(); i++)
    freeMesh(mDetails[i]);
}

Sphere::TriangleMesh* Sphere::getMesh(U32 level) {
  if (level > MaxLevel)
    level = MaxLevel;
  // Levels are built in order without gaps: a new octahedron sphere asked for level 2 grows from
  // one entry to three, with 8, 32 and 128 triangles.
  while (mDetails.size() <= level)
    mDetails.push_back(subdivideMesh(mDetails.last()));
  return mDetails[level];
}

void Sphere::calcNormals(TriangleMesh* mesh) {
  for (U32 i = 0; i < mesh->numPoly; i++) {
    Triangle& t = mesh->poly[i];
    mCross(t.pnt[1] - t.pnt[0], t.pnt[2] - t.pnt[0], &t.normal);
  }
}

Sphere::TriangleMesh* Sphere::subdivideMesh(const TriangleMesh* prevMesh) {
  TriangleMesh* mesh = new TriangleMesh;
  mesh->numPoly = prevMesh->numPoly * 4;
  mesh->poly = new Triangle[mesh->numPoly];
  for (U32 i = 0; i < prevMesh->numPoly; i++) {
    const Point3F& p0 = prevMesh->poly[i].pnt[0];
    const Point3F& p1 = prevMesh->poly[i].pnt[1];
    const Point3F& p2 = prevMesh->poly[i].pnt[2];
    const Point3F m01 = unitMidpoint(p0, p1);
    const Point3F m02 = unitMidpoint(p0, p2);
    const Point3F m12 = unitMidpoint(p1, p2);
    // All four keep the parent's turning direction, so their normals stay on its side. Parent i
    // fills slots 4i to 4i + 3, so parent 3 fills 12 to 15.
    const Point3F children[4][3] = {{p0, m01, m02}, {m01, p1, m12}, {m02, m01, m12},
                                    {m02, m12, p2}};
    for (U32 c = 0; c < 4; c++)
      for (U32 k = 0; k < 3; k++)
        mesh->poly[i * 4 + c].pnt[k] = children[c][k];
  }
  calcNormals(mesh);
  return mesh;
}

// Not for base meshes: the static pointers would still refer to the freed memory, and later
// spheres of that solid would use it.
void Sphere::freeMesh(TriangleMesh* mesh) {
  if (!mesh)
    return;
  delete[] mesh->poly;
  delete mesh;
}

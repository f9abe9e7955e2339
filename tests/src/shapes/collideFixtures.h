// Test support of the shape collision tests: descriptions of small shapes for the shape tool
// (closed convex meshes wound the engine's way, open quads, several nodes), written and read
// back through the tool at test time, and a shape with an instance over it.
//
// Winding: the engine's meshes run clockwise seen from outside, so (p2 - p0) x (p1 - p0) of a
// triangle points out (the hull's planes) and (p0 - p1) x (p2 - p1) too (feature faces).
#ifndef KALVO_TESTS_SHAPES_COLLIDEFIXTURES_H
#define KALVO_TESTS_SHAPES_COLLIDEFIXTURES_H

#include <math.h>

#include <string>
#include <vector>

#include "shapeDisc.h"
#include "shapes/tsShapeInstance.h"

namespace stest {

struct V3 {
  double x, y, z;
};

// One mesh: vertex frames of equal length and primitives over a frame's vertices.
struct MeshDesc {
  std::vector<V3> vertices;  // all frames, frame after frame
  int frames = 1;
  struct Prim {
    const char* type;  // "triangles" or "strip"
    int material;
    std::vector<int> indices;
  };
  std::vector<Prim> prims;
};

inline std::string num(double v) { return fmt("%.9g", v); }

inline std::string meshJson(const MeshDesc& m) {
  const size_t perFrame = m.vertices.size() / size_t(m.frames);
  std::string verts, norms, uvs;
  for (size_t i = 0; i < m.vertices.size(); i++) {
    const V3& v = m.vertices[i];
    verts += std::string(i ? ", " : "") + "[" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "]";
    norms += std::string(i ? ", " : "") + "[0, 0, 1]";
  }
  for (size_t i = 0; i < perFrame; i++)
    uvs += std::string(i ? ", " : "") + "[0, 0]";
  std::string prims;
  for (size_t p = 0; p < m.prims.size(); p++) {
    std::string idx;
    for (size_t k = 0; k < m.prims[p].indices.size(); k++)
      idx += std::string(k ? ", " : "") + std::to_string(m.prims[p].indices[k]);
    prims += std::string(p ? ", " : "") + "{\"type\": \"" + m.prims[p].type +
             "\", \"material\": " + std::to_string(m.prims[p].material) + ", \"indices\": [" +
             idx + "]}";
  }
  return "{\"kind\": \"standard\", \"vertexFrames\": " + std::to_string(m.frames) +
         ", \"vertsInFrame\": " + std::to_string(perFrame) + ", \"vertices\": [" + verts +
         "], \"normals\": [" + norms + "], \"uvs\": [" + uvs + "], \"primitives\": [" + prims +
         "]}";
}

// A node of a description: name, parent (or empty), rotation (x, y, z, w) and translation.
struct NodeDesc {
  std::string name, parent;
  double rot[4] = {0, 0, 0, 1};
  V3 trans = {0, 0, 0};
};
struct ObjectDesc {
  std::string name, node;
  std::vector<std::string> meshes;  // per object detail; "" for none
  double visibility = 1.0;
};

// A shape of the given nodes, objects and meshes with one collision detail per object detail
// in `details` (sub-shape 0) and two materials.
inline std::string shapeJson(const std::vector<NodeDesc>& nodes,
                             const std::vector<ObjectDesc>& objects,
                             const std::vector<std::pair<std::string, MeshDesc>>& meshes,
                             int details = 1) {
  std::string o = "{\"version\": 25, \"nodes\": [";
  for (size_t i = 0; i < nodes.size(); i++) {
    const NodeDesc& n = nodes[i];
    o += std::string(i ? ", " : "") + "{\"name\": \"" + n.name + "\", \"parent\": " +
         (n.parent.empty() ? "null" : "\"" + n.parent + "\"") + ", \"rotation\": [" +
         num(n.rot[0]) + ", " + num(n.rot[1]) + ", " + num(n.rot[2]) + ", " + num(n.rot[3]) +
         "], \"translation\": [" + num(n.trans.x) + ", " + num(n.trans.y) + ", " +
         num(n.trans.z) + "]}";
  }
  o += "], \"objects\": [";
  for (size_t i = 0; i < objects.size(); i++) {
    const ObjectDesc& b = objects[i];
    std::string slots;
    for (size_t k = 0; k < b.meshes.size(); k++)
      slots += std::string(k ? ", " : "") +
               (b.meshes[k].empty() ? "null" : "\"" + b.meshes[k] + "\"");
    o += std::string(i ? ", " : "") + "{\"name\": \"" + b.name + "\", \"node\": \"" + b.node +
         "\", \"meshes\": [" + slots + "], \"visibility\": " + num(b.visibility) + "}";
  }
  o += "], \"details\": [";
  for (int d = 0; d < details; d++)
    o += std::string(d ? ", " : "") + "{\"name\": \"Collision-" + std::to_string(d + 1) +
         "\", \"objectDetail\": " + std::to_string(d) + ", \"size\": -1}";
  o += "], \"meshes\": {";
  for (size_t i = 0; i < meshes.size(); i++)
    o += std::string(i ? ", " : "") + "\"" + meshes[i].first + "\": " + meshJson(meshes[i].second);
  return o + "}, \"materials\": [{\"name\": \"stone\", \"flags\": 0}, {\"name\": \"wood\", "
             "\"flags\": 0}]}";
}

// One node at the origin, one object, one mesh, one detail.
inline std::string singleMeshJson(const MeshDesc& m) {
  return shapeJson({{"root", ""}}, {{"Col-a", "root", {"m"}}}, {{"m", m}});
}

// Turns every triangle of a closed mesh around the centroid of its first frame so that it runs
// clockwise seen from outside (the frame must be star-shaped around that centroid).
inline void windOutward(MeshDesc& m) {
  V3 c = {0, 0, 0};
  const size_t perFrame = m.vertices.size() / size_t(m.frames);
  for (size_t i = 0; i < perFrame; i++)
    c = {c.x + m.vertices[i].x, c.y + m.vertices[i].y, c.z + m.vertices[i].z};
  const double n = double(perFrame);
  c = {c.x / n, c.y / n, c.z / n};
  for (MeshDesc::Prim& p : m.prims)
    for (size_t k = 0; k + 2 < p.indices.size(); k += 3) {
      const V3 &a = m.vertices[size_t(p.indices[k])], &b = m.vertices[size_t(p.indices[k + 1])],
               &d = m.vertices[size_t(p.indices[k + 2])];
      // (p2 - p0) x (p1 - p0) must point away from the centroid.
      const V3 e2 = {d.x - a.x, d.y - a.y, d.z - a.z}, e1 = {b.x - a.x, b.y - a.y, b.z - a.z};
      const V3 nn = {e2.y * e1.z - e2.z * e1.y, e2.z * e1.x - e2.x * e1.z,
                     e2.x * e1.y - e2.y * e1.x};
      const double out = nn.x * (a.x - c.x) + nn.y * (a.y - c.y) + nn.z * (a.z - c.z);
      if (out < 0)
        std::swap(p.indices[k + 1], p.indices[k + 2]);
    }
}

// A closed convex "globe" of radius r: two poles and rings-1 rings of `segments` points; the
// quads between rings are planar, so its hull has 2 * segments + segments * (rings - 2) planes.
inline MeshDesc globe(int segments, int rings, double r, V3 centre = {0, 0, 0}) {
  MeshDesc m;
  m.vertices.push_back({centre.x, centre.y, centre.z + r});
  for (int j = 1; j < rings; j++) {
    const double phi = M_PI * j / rings;
    for (int i = 0; i < segments; i++) {
      const double a = 2 * M_PI * i / segments;
      m.vertices.push_back({centre.x + r * sin(phi) * cos(a), centre.y + r * sin(phi) * sin(a),
                            centre.z + r * cos(phi)});
    }
  }
  m.vertices.push_back({centre.x, centre.y, centre.z - r});
  const int bottom = int(m.vertices.size()) - 1;
  auto ring = [&](int j, int i) { return 1 + (j - 1) * segments + (i % segments); };
  MeshDesc::Prim p{"triangles", 0, {}};
  for (int i = 0; i < segments; i++) {
    p.indices.insert(p.indices.end(), {0, ring(1, i), ring(1, i + 1)});
    p.indices.insert(p.indices.end(), {bottom, ring(rings - 1, i + 1), ring(rings - 1, i)});
    for (int j = 1; j + 1 < rings; j++)
      p.indices.insert(p.indices.end(), {ring(j, i), ring(j + 1, i), ring(j + 1, i + 1),
                                         ring(j, i), ring(j + 1, i + 1), ring(j, i + 1)});
  }
  m.prims.push_back(p);
  windOutward(m);
  return m;
}

// A square of side 2s in the plane z = h (node space), wound so that it faces +z.
inline MeshDesc squareAt(double h, double s = 1.0, int material = 0) {
  MeshDesc m;
  m.vertices = {{-s, -s, h}, {s, -s, h}, {s, s, h}, {-s, s, h}};
  // Clockwise seen from +z: 0, 3, 2 and 0, 2, 1.
  m.prims.push_back({"triangles", material, {0, 3, 2, 0, 2, 1}});
  return m;
}

// A shape read through the tool and an instance over it (no materials), animated at rest.
struct Shaped {
  TSShape* shape = nullptr;
  TSShapeInstance* si = nullptr;
  explicit Shaped(TSShape* s) : shape(s) {
    if (shape) {
      si = new TSShapeInstance(shape, false, nullptr);
      si->animate(0);
    }
  }
  ~Shaped() {
    delete si;
    delete shape;
  }
  TSMesh* mesh(S32 object, S32 od = 0) const {
    return si ? si->mMeshObjects[U32(object)].getMesh(od) : nullptr;
  }
};

}  // namespace stest

#endif

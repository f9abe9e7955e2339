// Polyhedron boxes and debug drawing (polyhedron.h).
#include "collision/polyhedron.h"

#include "graphics/wiigl.h"

TransformedBox transformBox(const MatrixF& transform, const Box3F& box) {
  TransformedBox out;
  Point3F xv, yv, zv;
  transform.getColumn(0, &xv);
  transform.getColumn(1, &yv);
  transform.getColumn(2, &zv);
  // The columns become full edge vectors, so the other corners follow by addition from the
  // transformed minimum, with no further matrix products.
  xv *= box.len_x();
  yv *= box.len_y();
  zv *= box.len_z();
  Point3F origin;
  transform.mulP(box.min, &origin);

  Point3F* p = out.point;
  p[0] = origin;
  p[1] = origin + yv;
  p[2] = origin + xv + yv;
  p[3] = origin + xv;
  for (U32 i = 0; i < 4; i++)
    p[i + 4] = p[i] + zv;

  // Copies are normalised because the corners above need the edge vectors at full length, while
  // the planes need unit normals for their d to be a distance.
  Point3F xn = xv, yn = yv, zn = zv;
  xn.normalize();
  yn.normalize();
  zn.normalize();
  // Each plane is set through a corner that lies on it: corner 0 is on the three minimum faces,
  // corner 2 on the maximum X and Y faces, and corner 4 on the maximum Z face.
  out.plane[0].set(p[0], -xn);
  out.plane[1].set(p[2], yn);
  out.plane[2].set(p[2], xn);
  out.plane[3].set(p[0], -yn);
  out.plane[4].set(p[0], -zn);
  out.plane[5].set(p[4], zn);
  return out;
}

void Polyhedron::buildBox(const MatrixF& transform, const Box3F& box) {
  const TransformedBox shape = transformBox(transform, box);
  pointList.setSize(8);
  for (U32 i = 0; i < 8; i++)
    pointList[i] = shape.point[i];
  planeList.setSize(6);
  for (U32 i = 0; i < 6; i++)
    planeList[i] = shape.plane[i];

  edgeList.setSize(12);
  // Each turn adds the lower, upper and upright edge of side i. For i = 0 (j = 1, k = 3) these are
  // 0-1 between faces 0 and 4, 4-5 between faces 5 and 0, and 0-4 between faces 3 and 0.
  for (U32 i = 0; i < 4; i++) {
    const U32 j = (i + 1) % 4;
    const U32 k = (i + 3) % 4;
    edgeList[3 * i] = Edge{{i, 4}, {i, j}};
    edgeList[3 * i + 1] = Edge{{5, i}, {i + 4, j + 4}};
    edgeList[3 * i + 2] = Edge{{k, i}, {i, i + 4}};
  }
}

// The eight points and six planes must already exist, because nothing is resized here. The edges
// hold only indices and so stay valid.
void Polyhedron::moveBox(const Box3F& box) {
  const Point3F& lo = box.min;
  const Point3F& hi = box.max;
  pointList[0].set(lo.x, lo.y, lo.z);
  pointList[1].set(lo.x, hi.y, lo.z);
  pointList[2].set(hi.x, hi.y, lo.z);
  pointList[3].set(hi.x, lo.y, lo.z);
  pointList[4].set(lo.x, lo.y, hi.z);
  pointList[5].set(lo.x, hi.y, hi.z);
  pointList[6].set(hi.x, hi.y, hi.z);
  pointList[7].set(hi.x, lo.y, hi.z);
  // With the outward normal (-1, 0, 0), -x + d = 0 at the face gives d = lo.x; a maximum face
  // gives the negated coordinate. For x from 2 to 5 the values are 2 and -5, and a point at x = 1
  // gives -1 + 2 = 1, which is outside.
  planeList[0].d = lo.x;
  planeList[1].d = -hi.y;
  planeList[2].d = -hi.x;
  planeList[3].d = lo.y;
  planeList[4].d = lo.z;
  planeList[5].d = -hi.z;
}

void Polyhedron::render() {
  if (edgeList.empty())
    return;
  wiiglColor3f(1, 0, 1);
  wiiglBegin(GL_LINES);
  for (const Edge& e : edgeList) {
    wiiglVertex3fv(&pointList[e.vertex[0]].x);
    wiiglVertex3fv(&pointList[e.vertex[1]].x);
  }
  wiiglEnd();

  wiiglColor3f(1, 1, 1);
  wiiglBegin(GL_LINES);
  for (U32 p = 0; p < planeList.size(); p++) {
    Point3F sum(0, 0, 0);
    U32 count = 0;
    for (const Edge& e : edgeList) {
      if (e.face[0] == p || e.face[1] == p) {
        sum += pointList[e.vertex[0]];
        sum += pointList[e.vertex[1]];
        // Both ends of each edge are added, so a corner of a box face counts twice; the mean is
        // still the face centre.
        count += 2;
      }
    }
    // A plane that no edge names has no middle to draw from, and skipping it avoids a division by
    // zero.
    if (!count)
      continue;
    const Point3F mid = sum / F32(count);
    const Point3F tip = mid + Point3F(planeList[p].x, planeList[p].y, planeList[p].z) * 0.2f;
    wiiglVertex3fv(&mid.x);
    wiiglVertex3fv(&tip.x);
  }
  wiiglEnd();
}

void Polyhedron::render(const Point3F& v, F32 t) {
  // Faces that look along the sweep; only their edges bound the swept volume.
  U32 marked = 0;
  for (U32 p = 0; p < planeList.size() && p < 32; p++)
    if (mDot(planeList[p], v) > 0.0f)
      marked |= 1u << p;
  for (const Edge& e : edgeList) {
    // The index is checked before the shift, since the mask covers only the first 32 planes.
    const bool face0 = e.face[0] < 32 && (marked & (1u << e.face[0]));
    const bool face1 = e.face[1] < 32 && (marked & (1u << e.face[1]));
    if (!face0 && !face1)
      continue;
    const Point3F& s = pointList[e.vertex[0]];
    const Point3F& en = pointList[e.vertex[1]];
    const Point3F s2 = s + v, e2 = en + v;
    wiiglColor3f(0.5f, 0.5f, 0.5f);
    // The far end comes before the swept start, so the loop goes round the quad without crossing
    // itself.
    wiiglBegin(GL_LINE_LOOP);
    wiiglVertex3fv(&s.x);
    wiiglVertex3fv(&en.x);
    wiiglVertex3fv(&e2.x);
    wiiglVertex3fv(&s2.x);
    wiiglEnd();
    // A t above 1 leaves out the mark and draws just the swept outline.
    if (t <= 1.0f) {
      const Point3F a = s + v * t, b = en + v * t;
      wiiglColor3f(0.5f, 0.5f, 0.0f);
      wiiglBegin(GL_LINES);
      wiiglVertex3fv(&a.x);
      wiiglVertex3fv(&b.x);
      wiiglEnd();
    }
  }
}

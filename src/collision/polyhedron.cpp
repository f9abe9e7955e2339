// Polyhedron boxes and debug drawing (polyhedron.h).
#include "collision/polyhedron.h"

#include "graphics/wiigl.h"

void Polyhedron::buildBox(const MatrixF& transform, const Box3F& box) {
  Point3F xv, yv, zv;
  transform.getColumn(0, &xv);
  transform.getColumn(1, &yv);
  transform.getColumn(2, &zv);
  xv *= box.len_x();
  yv *= box.len_y();
  zv *= box.len_z();
  Point3F origin;
  transform.mulP(box.min, &origin);

  pointList.setSize(8);
  pointList[0] = origin;
  pointList[1] = origin + yv;
  pointList[2] = origin + xv + yv;
  pointList[3] = origin + xv;
  for (U32 i = 0; i < 4; i++)
    pointList[i + 4] = pointList[i] + zv;

  Point3F xn = xv, yn = yv, zn = zv;
  xn.normalize();
  yn.normalize();
  zn.normalize();
  planeList.setSize(6);
  planeList[0].set(pointList[0], -xn);
  planeList[1].set(pointList[2], yn);
  planeList[2].set(pointList[2], xn);
  planeList[3].set(pointList[0], -yn);
  planeList[4].set(pointList[0], -zn);
  planeList[5].set(pointList[4], zn);

  edgeList.setSize(12);
  for (U32 i = 0; i < 4; i++) {
    const U32 j = (i + 1) % 4;
    const U32 k = (i + 3) % 4;
    edgeList[3 * i] = Edge{{i, 4}, {i, j}};
    edgeList[3 * i + 1] = Edge{{5, i}, {i + 4, j + 4}};
    edgeList[3 * i + 2] = Edge{{k, i}, {i, i + 4}};
  }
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
        count += 2;
      }
    }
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
    const bool face0 = e.face[0] < 32 && (marked & (1u << e.face[0]));
    const bool face1 = e.face[1] < 32 && (marked & (1u << e.face[1]));
    if (!face0 && !face1)
      continue;
    const Point3F& s = pointList[e.vertex[0]];
    const Point3F& en = pointList[e.vertex[1]];
    const Point3F s2 = s + v, e2 = en + v;
    wiiglColor3f(0.5f, 0.5f, 0.5f);
    wiiglBegin(GL_LINE_LOOP);
    wiiglVertex3fv(&s.x);
    wiiglVertex3fv(&en.x);
    wiiglVertex3fv(&e2.x);
    wiiglVertex3fv(&s2.x);
    wiiglEnd();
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

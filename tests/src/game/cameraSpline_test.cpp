// The camera spline against its float32 reference model (tests/tools/cameraSpline.py): every
// case's knots, time map (exactly), values, lookups and advances (within 1e-5); and the ring.
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/cameraSpline.h"
#include "gameTestEnv.h"
#include "platform/consoleLink.h"

namespace {
// Runs the Python model and replays its output against CameraSpline, line by line. The first word
// of a line says what to do: case starts a spline, knot adds to it, end deletes it, and the others
// carry the expected results together with the inputs they need. The order of the lines matters,
// because the current spline and the time map index carry over from one to the next. A second test
// builds a short ring by hand and checks its links.
F32 hexf(std::istream& in) {
  std::string s;
  in >> s;
  // strtod also reads hexadecimal floats, so a value can arrive without decimal rounding.
  return F32(strtod(s.c_str(), nullptr));
}

void expectNear(F32 want, F32 got, const std::string& what) {
  // The tolerance is relative above 1 and absolute below: 250 allows 0.0025, while 0.01 allows
  // 0.00001.
  const F32 tol = 1e-5f * (fabsf(want) > 1.0f ? fabsf(want) : 1.0f);
  EXPECT_NEAR(got, want, tol) << what;
}

using CameraSplineTest = GameTest;
}  // namespace

TEST_F(CameraSplineTest, AgreesWithTheFloat32Reference) {
  FILE* p = popen("/usr/bin/python3 " KALVO_SOURCE_DIR "/tests/tools/cameraSpline.py", "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof(buf), p))
    text.append(buf, n);
  // pclose gives the script's exit status, so a model that breaks off halfway fails here rather
  // than on a missing line.
  ASSERT_EQ(pclose(p), 0) << "the reference model failed";

  std::istringstream lines(text);
  std::string line, name;
  CameraSpline* spline = nullptr;
  U32 mapIndex = 0, cases = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    const std::string where = name + ": " + line;
    if (kind == "case") {
      std::string eps;
      in >> name >> eps;
      // A value set by an earlier case must not leak into this one; a dash leaves the variable
      // unset.
      Con::removeVariable("CameraSpline::epsilon");
      if (eps != "-") {
        char value[64];
        // Nine significant digits are enough to bring a float32 back unchanged from text.
        snprintf(value, sizeof(value), "%.9g", strtod(eps.c_str(), nullptr));
        Con::setVariable("CameraSpline::epsilon", value);
      }
      spline = new CameraSpline;
      mapIndex = 0;
    } else if (kind == "knot") {
      Point3F pos;
      QuatF rot;
      // The values are read in sequenced steps, not as constructor arguments, whose order of
      // evaluation C++ leaves open.
      pos.x = hexf(in), pos.y = hexf(in), pos.z = hexf(in);
      rot.x = hexf(in), rot.y = hexf(in), rot.z = hexf(in), rot.w = hexf(in);
      const F32 speed = hexf(in);
      S32 type = 0, path = 0;
      in >> type >> path;
      spline->push_back(new CameraSpline::Knot(pos, rot, speed, CameraSpline::Knot::Type(type),
                                               CameraSpline::Knot::Path(path)));
    } else if (kind == "map") {
      spline->buildTimeMap();
      const F32 t = hexf(in), d = hexf(in);
      // Stops before reading past the end when the model has more entries than the map; the value
      // lines catch the opposite case, a map that is too long.
      ASSERT_LT(mapIndex, spline->getTimeMap().size()) << where;
      EXPECT_EQ(spline->getTimeMap()[mapIndex].mTime, t) << where;
      EXPECT_EQ(spline->getTimeMap()[mapIndex].mDistance, d) << where;
      mapIndex++;
    } else if (kind == "value") {
      EXPECT_EQ(spline->getTimeMap().size(), mapIndex) << name << ": map length";
      const F32 t = hexf(in);
      // The nines make a field that value() fails to write stand out, and the type and path must
      // come back as they are given here.
      CameraSpline::Knot k(Point3F(9, 9, 9), QuatF(9, 9, 9, 9), 9, CameraSpline::Knot::KINK,
                           CameraSpline::Knot::LINEAR);
      spline->value(t, &k);
      expectNear(hexf(in), k.mPosition.x, where + " px");
      expectNear(hexf(in), k.mPosition.y, where + " py");
      expectNear(hexf(in), k.mPosition.z, where + " pz");
      expectNear(hexf(in), k.mRotation.x, where + " qx");
      expectNear(hexf(in), k.mRotation.y, where + " qy");
      expectNear(hexf(in), k.mRotation.z, where + " qz");
      expectNear(hexf(in), k.mRotation.w, where + " qw");
      expectNear(hexf(in), k.mSpeed, where + " speed");
      EXPECT_EQ(k.mType, CameraSpline::Knot::KINK) << where;  // left untouched
      EXPECT_EQ(k.mPath, CameraSpline::Knot::LINEAR) << where;
      if (t == F32(spline->size() - 1)) {  // exactly the last knot's position
        EXPECT_EQ(k.mPosition, spline->back()->mPosition) << where;
      }
    } else if (kind == "dist") {
      const F32 t = hexf(in);
      expectNear(hexf(in), spline->getDistance(t), where);
    } else if (kind == "time") {
      const F32 d = hexf(in);
      expectNear(hexf(in), spline->getTime(d), where);
    } else if (kind == "adv") {
      const F32 t = hexf(in);
      S32 ms = 0;
      in >> ms;
      expectNear(hexf(in), spline->advanceTime(t, ms), where);
    } else if (kind == "advd") {
      const F32 t = hexf(in), d = hexf(in);
      expectNear(hexf(in), spline->advanceDist(t, d), where);
    } else if (kind == "end") {
      delete spline;
      spline = nullptr;
      cases++;
    }
  }
  // Null after a final end line, so this matters only for output that stops inside a case.
  delete spline;
  Con::removeVariable("CameraSpline::epsilon");
  // Without the count, empty output from the model would pass.
  EXPECT_EQ(cases, 9u);
}

TEST_F(CameraSplineTest, RingLinksNeverWrapAndRemoveOnlyUnlinks) {
  CameraSpline s;
  EXPECT_EQ(s.front(), nullptr);
  EXPECT_EQ(s.back(), nullptr);
  std::vector<CameraSpline::Knot*> k;
  for (int i = 0; i < 3; i++)
    k.push_back(new CameraSpline::Knot(Point3F(F32(i), 0, 0), QuatF(0, 0, 0, 1), 1));
  s.push_back(k[1]);
  EXPECT_EQ(s.next(k[1]), k[1]);
  EXPECT_EQ(s.prev(k[1]), k[1]);
  s.push_back(k[2]);
  s.push_front(k[0]);
  ASSERT_EQ(s.size(), 3);
  EXPECT_EQ(s.front(), k[0]);
  EXPECT_EQ(s.back(), k[2]);
  EXPECT_EQ(s.getKnot(3), k[0]);  // index size is front again
  // next and prev stay on the end knots, whereas getKnot goes round: index 3 of three knots is the
  // front.
  EXPECT_EQ(s.next(k[2]), k[2]);
  EXPECT_EQ(s.prev(k[0]), k[0]);
  EXPECT_EQ(s.next(k[0]), k[1]);

  // The map has to be clean first, or the dirty flag after remove would prove nothing.
  s.buildTimeMap();
  EXPECT_FALSE(s.isMapDirty());
  EXPECT_EQ(s.remove(k[0]), k[0]);
  EXPECT_TRUE(s.isMapDirty());
  EXPECT_EQ(s.front(), k[1]);
  EXPECT_EQ(s.back(), k[2]);
  EXPECT_EQ(s.size(), 2);
  // remove hands the knot back unlinked, so the test has to free it.
  delete k[0];
  s.removeAll();
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.front(), nullptr);
}

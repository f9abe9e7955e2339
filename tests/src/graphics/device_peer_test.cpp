// The device's matrix stack operations and window projection against real peers: libGLU's
// gluProject/gluUnProject and Mesa's GL matrix stack (llvmpipe through EGL without a window).
#include <math.h>

#include "../../sdk/gx/mesaRef.h"
#include "deviceTestUtil.h"
#include "../../oracle.h"

// The peers' entry points, declared here: their headers define the GL names as macros, which
// the device's own enums use.
extern "C" {
// With C linkage the symbols carry no argument types, so a wrong type here would still link and
// then pass garbage. Keep each signature equal to the library's.
void glMatrixMode(unsigned mode);
void glLoadIdentity(void);
void glPushMatrix(void);
void glPopMatrix(void);
void glRotatef(float angle, float x, float y, float z);
void glTranslatef(float x, float y, float z);
void glScalef(float x, float y, float z);
void glMultMatrixf(const float* m);
void glMultTransposeMatrixf(const float* m);
void glLoadMatrixf(const float* m);
void glGetFloatv(unsigned pname, float* out);
int gluProject(double objX, double objY, double objZ, const double* model, const double* proj,
               const int* view, double* winX, double* winY, double* winZ);
int gluUnProject(double winX, double winY, double winZ, const double* model, const double* proj,
                 const int* view, double* objX, double* objY, double* objZ);
}

namespace {

// The tolerance grows with the expected value: 1e-5 for 0, about 1e-3 for 100. The step number is
// printed because names such as "push" and "pop" occur more than once in kOps.
void expectNear16(const float* got, const float* want, const char* what, int step) {
  for (int i = 0; i < 16; ++i) {
    float tol = 1e-5f * (1.0f + fabsf(want[i]));
    EXPECT_NEAR(got[i], want[i], tol) << what << ", step " << step << ", element " << i;
  }
}

// One operation applied to both stacks.
struct Op {
  const char* name;
  // Plain function pointers, so the lambdas in kOps can't capture; this is why kM is a constant at
  // namespace scope.
  void (*device)();
  void (*mesa)();
};

// Column-major, with the translation (3 -4 5) in elements 12 to 14. It isn't symmetric, so mixing
// up the plain and the transposed multiply gives a different result.
const float kM[16] = {1, 2, 0, 0, -1, 1, 0.5f, 0, 0, 0, 2, 0, 3, -4, 5, 1};

// The operations build on each other, so their order matters. Pushes at steps 0 and 4 are matched
// by pops at 7 and 10; keep them balanced, because nothing else lowers Mesa's stack between runs.
const Op kOps[] = {
    {"push", [] { wiiglPushMatrix(); }, [] { glPushMatrix(); }},
    {"rotate 30 about (1 2 3)", [] { wiiglRotatef(30, 1, 2, 3); }, [] { glRotatef(30, 1, 2, 3); }},
    {"translate", [] { wiiglTranslatef(1.5f, -2, 7); }, [] { glTranslatef(1.5f, -2, 7); }},
    {"scale", [] { wiiglScalef(2, 0.5f, -3); }, [] { glScalef(2, 0.5f, -3); }},
    {"push", [] { wiiglPushMatrix(); }, [] { glPushMatrix(); }},
    {"multiply", [] { wiiglMultMatrixf(kM); }, [] { glMultMatrixf(kM); }},
    {"rotate -90 about z", [] { wiiglRotatef(-90, 0, 0, 1); }, [] { glRotatef(-90, 0, 0, 1); }},
    {"pop", [] { wiiglPopMatrix(); }, [] { glPopMatrix(); }},
    {"rotate 45 about y", [] { wiiglRotatef(45, 0, 1, 0); }, [] { glRotatef(45, 0, 1, 0); }},
    {"multiply transposed", [] { wiiglMultTransposeMatrixfARB(kM); },
     [] { glMultTransposeMatrixf(kM); }},
    {"pop", [] { wiiglPopMatrix(); }, [] { glPopMatrix(); }},
    {"load", [] { wiiglLoadMatrixf(kM); }, [] { glLoadMatrixf(kM); }},
    {"translate", [] { wiiglTranslatef(-1, 0, 1); }, [] { glTranslatef(-1, 0, 1); }},
    {"identity", [] { wiiglLoadIdentity(); }, [] { glLoadIdentity(); }},
};

TEST_F(Device, MatrixStackMatchesMesa) {
  KALVO_NEED_ORACLE(mesaInit(), "no software GL");
  struct Mode {
    GLenum device, mesa, query;
  };
  // The model-view and the projection as callers see it (stack 1) take the same operations.
  const Mode modes[] = {{GL_MODELVIEW, 0x1700, 0x0BA6}, {GL_PROJECTION, 0x1701, 0x0BA7}};
  for (const Mode& m : modes) {
    // deviceReset only covers the device. Mesa keeps its matrices between runs, so its stack top
    // is set to the identity separately.
    deviceReset();
    wiiglMatrixMode(m.device);
    glMatrixMode(m.mesa);
    glLoadIdentity();
    int step = 0;
    for (const Op& op : kOps) {
      op.device();
      op.mesa();
      float got[16], want[16];
      // Both sides are read after every operation, so the first step that diverges is the one
      // reported.
      wiiglGetFloatv(m.query, got);
      glGetFloatv(m.query, want);
      expectNear16(got, want, op.name, step++);
    }
    // Puts Mesa back in model-view mode, so a later user of the same context doesn't start on the
    // projection stack.
    glMatrixMode(0x1700);
  }
}

// Column-major matrices as GLU takes them.
struct ProjectCase {
  const char* name;
  double model[16], proj[16];
};

// Writes gluPerspective's matrix in column-major order; fovy is in degrees, and fovy * pi / 360 is
// half of it in radians. For 60 degrees t is 1.732, and an aspect of 4/3 makes the x scale 1.299.
// n and f must differ, and aspect must not be zero.
void perspective(double* p, double fovy, double aspect, double n, double f) {
  double t = 1.0 / tan(fovy * M_PI / 360.0);
  double m[16] = {t / aspect,          0, 0, 0, 0, t, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0,
                  2 * f * n / (n - f), 0};
  memcpy(p, m, sizeof m);
}

TEST(DevicePeer, ProjectAndUnprojectMatchGlu) {
  std::vector<ProjectCase> cases(3);
  const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  cases[0].name = "identity";
  memcpy(cases[0].model, id, sizeof id);
  memcpy(cases[0].proj, id, sizeof id);
  cases[1].name = "perspective, translated";
  memcpy(cases[1].model, id, sizeof id);
  cases[1].model[12] = 0.5;
  // Moves all the test points in front of the eye: the nearest, at z = 2, ends at -8, so w is
  // positive for each of them.
  cases[1].model[14] = -10;
  perspective(cases[1].proj, 60, 4.0 / 3.0, 1, 100);
  cases[2].name = "ortho, rotated";
  const double c = cos(0.3), s = sin(0.3);
  // A rotation of 0.3 radians about z with the translation (2 1 -3) in the last column.
  const double rot[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 2, 1, -3, 1};
  memcpy(cases[2].model, rot, sizeof rot);
  // Maps x 0 to 640, y 0 to 480 and z 0 to -10 onto -1 to 1.
  const double ortho[16] = {2.0 / 640, 0, 0, 0, 0, 2.0 / 480, 0, 0, 0, 0, -0.2, 0, -1, -1, -1, 1};
  memcpy(cases[2].proj, ortho, sizeof ortho);
  // The origin isn't zero, so leaving it out would show. Under the identity case the point (0 0 0)
  // lands at x = 10 + 320 = 330, y = 20 + 240 = 260, z = 0.5.
  const GLint vp[4] = {10, 20, 640, 480};
  const double points[][3] = {{0, 0, 0}, {1, 2, -5}, {-3, 0.5, 2}, {100, 200, -1}};
  for (const ProjectCase& pc : cases) {
    for (const auto& p : points) {
      double gx, gy, gz, wx, wy, wz;
      ASSERT_EQ(gluProject(p[0], p[1], p[2], pc.model, pc.proj, vp, &gx, &gy, &gz), 1);
      ASSERT_EQ(wiigluProject(p[0], p[1], p[2], pc.model, pc.proj, vp, &wx, &wy, &wz), 1)
          << pc.name;
      // Scales with the window position: at (330, 260) it allows about 0.06 of a pixel.
      double tol = 1e-4 * (1 + fabs(gx) + fabs(gy));
      EXPECT_NEAR(wx, gx, tol) << pc.name;
      EXPECT_NEAR(wy, gy, tol) << pc.name;
      EXPECT_NEAR(wz, gz, 1e-5) << pc.name;
      double ux, uy, uz, ox, oy, oz;
      // Both sides unproject GLU's window position, so an error of the device's projection can't
      // carry over into this comparison.
      ASSERT_EQ(gluUnProject(gx, gy, gz, pc.model, pc.proj, vp, &ux, &uy, &uz), 1);
      ASSERT_EQ(wiigluUnProject(gx, gy, gz, pc.model, pc.proj, vp, &ox, &oy, &oz), 1) << pc.name;
      double utol = 2e-3 * (1 + fabs(ux) + fabs(uy) + fabs(uz));
      EXPECT_NEAR(ox, ux, utol) << pc.name;
      EXPECT_NEAR(oy, uy, utol) << pc.name;
      EXPECT_NEAR(oz, uz, utol) << pc.name;
    }
  }
  // A zero w and a singular matrix: 0 and the outputs untouched, as GLU.
  double zeroW[16] = {};
  memcpy(zeroW, id, sizeof id);
  // Passed as the projection, this makes the clip w zero for every point, so the perspective
  // divide is impossible.
  zeroW[15] = 0;
  // All four failing calls share these values, so the three checks at the end cover each of them.
  double x = 7, y = 7, z = 7;
  EXPECT_EQ(gluProject(1, 2, 3, id, zeroW, vp, &x, &y, &z), 0);
  EXPECT_EQ(wiigluProject(1, 2, 3, id, zeroW, vp, &x, &y, &z), 0);
  // The second column is all zero, so the product of the matrices has no inverse.
  const double singular[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(gluUnProject(1, 2, 0.5, singular, id, vp, &x, &y, &z), 0);
  EXPECT_EQ(wiigluUnProject(1, 2, 0.5, singular, id, vp, &x, &y, &z), 0);
  EXPECT_EQ(x, 7.0);
  EXPECT_EQ(y, 7.0);
  EXPECT_EQ(z, 7.0);
}

}  // namespace

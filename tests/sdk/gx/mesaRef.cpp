/*
 * Draws GX-style scenes with Mesa's software OpenGL and hands back pixels, or lit vertices, in the
 * EFB's layout. mesaInit must succeed first: it makes the context and frame buffer object that the
 * other calls use implicitly as current state. A picture is usually made by clearing, drawing
 * plain or textured primitives, then reading back. The draws and the feedback path share one
 * conversion of projection, model-view and viewport, and GL state set by one call persists into
 * the next unless that call sets it again.
 */
#include "mesaRef.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Shared by the renderbuffers, the viewport flip and the readback, which must agree on the size.
constexpr int kW = 640, kH = 528;
// Set only once setup has fully succeeded, so a failed mesaInit starts over when called again.
bool gReady = false;

PFNGLGENFRAMEBUFFERSPROC pGenFramebuffers;
PFNGLBINDFRAMEBUFFERPROC pBindFramebuffer;
PFNGLGENRENDERBUFFERSPROC pGenRenderbuffers;
PFNGLBINDRENDERBUFFERPROC pBindRenderbuffer;
PFNGLRENDERBUFFERSTORAGEPROC pRenderbufferStorage;
PFNGLFRAMEBUFFERRENDERBUFFERPROC pFramebufferRenderbuffer;
PFNGLCHECKFRAMEBUFFERSTATUSPROC pCheckFramebufferStatus;

}  // namespace

// The context becomes current on the calling thread only, so drawing and reading must happen on
// that same thread.
bool mesaInit() {
  if (gReady) return true;
  // The environment has to be in place before EGL loads the driver. These two replace values
  // already set; the two below pass 0 and so respect what the user exported.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  // Render on the calling thread: llvmpipe's worker threads, still winding down at exit, crash
  // LeakSanitizer's stop-the-world pass in the sanitizer build. The pictures do not depend on it.
  setenv("LP_NUM_THREADS", "0", 0);
  // Likewise the shader disk cache's writer thread (and the cache would write below $HOME).
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  auto getDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  // The comma operator prints the message and then yields false as the return value.
  if (!getDisplay) return fprintf(stderr, "mesaRef: no eglGetPlatformDisplayEXT\n"), false;
  EGLDisplay d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr))
    return fprintf(stderr, "mesaRef: no surfaceless display\n"), false;
  // EGL creates OpenGL ES contexts by default, so desktop OpenGL must be bound before
  // eglCreateContext.
  eglBindAPI(EGL_OPENGL_API);
  // No frame buffer of its own: the context draws into a frame buffer object.
  EGLContext ctx = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
  if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx))
    return fprintf(stderr, "mesaRef: no context\n"), false;
#define LOAD(name, fn) fn = (decltype(fn))eglGetProcAddress(#name)
  LOAD(glGenFramebuffers, pGenFramebuffers);
  LOAD(glBindFramebuffer, pBindFramebuffer);
  LOAD(glGenRenderbuffers, pGenRenderbuffers);
  LOAD(glBindRenderbuffer, pBindRenderbuffer);
  LOAD(glRenderbufferStorage, pRenderbufferStorage);
  LOAD(glFramebufferRenderbuffer, pFramebufferRenderbuffer);
  LOAD(glCheckFramebufferStatus, pCheckFramebufferStatus);
#undef LOAD
  if (!pGenFramebuffers || !pRenderbufferStorage) return fprintf(stderr, "mesaRef: no FBO\n"), false;
  GLuint fb, rb[2];
  pGenFramebuffers(1, &fb);
  pBindFramebuffer(GL_FRAMEBUFFER, fb);
  // rb[0] holds colour and rb[1] depth; both stay attached after this function returns.
  pGenRenderbuffers(2, rb);
  pBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
  pRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
  pFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
  pBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
  pRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kW, kH);
  pFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
  if (pCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return fprintf(stderr, "mesaRef: incomplete FBO\n"), false;
  // Dithering is on by default in OpenGL and could disturb exact colour comparisons.
  glDisable(GL_DITHER);
  gReady = true;
  return true;
}

// glClear obeys the scissor and the depth mask, so a preceding draw with zUpdate off would
// otherwise keep the depth from being cleared.
void mesaClear(uint32_t argb, uint32_t z24) {
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f, (argb >> 24) / 255.0f);
  // Depth runs from 0 to 0xFFFFFF, which maps to exactly 1.0.
  glClearDepth(z24 / 16777215.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

namespace {

// Projection (GX terms converted), model-view and viewport of a scene.
void loadScene(const MesaScene& s) {
  // The six terms go to different places: p[1] and p[3] are offsets in the last column for an
  // orthographic scene, but multiply z for a perspective one, whose w is -z.
  const float* p = s.proj;
  // GX clip rows, then OpenGL's z row = 2 * z row + w row.
  float rows[4][4] = {};
  if (s.ortho) {
    float r[4][4] = {{p[0], 0, 0, p[1]}, {0, p[2], 0, p[3]}, {0, 0, p[4], p[5]}, {0, 0, 0, 1}};
    memcpy(rows, r, sizeof r);
  } else {
    float r[4][4] = {{p[0], 0, p[1], 0}, {0, p[2], p[3], 0}, {0, 0, p[4], p[5]}, {0, 0, -1, 0}};
    memcpy(rows, r, sizeof r);
  }
  // Stretches the GX depth range to OpenGL's: z = -w stays -w, and z = 0 becomes w. Row 3 must
  // already be filled in.
  for (int j = 0; j < 4; ++j) rows[2][j] = 2 * rows[2][j] + rows[3][j];
  float proj[16], mv[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // OpenGL wants column-major arrays, so row i, column j lands at j * 4 + i. The 3x4 position
      // matrix gains the row 0 0 0 1.
      proj[j * 4 + i] = rows[i][j];
      mv[j * 4 + i] = i < 3 ? s.mtx[i][j] : (j == 3 ? 1.0f : 0.0f);
    }
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(proj);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(mv);
  const float* vp = s.viewport;
  // OpenGL measures from the bottom edge: top 100 with height 200 starts at 528 - 100 - 200 = 228.
  glViewport((GLint)vp[0], (GLint)(kH - vp[1] - vp[3]), (GLsizei)vp[2], (GLsizei)vp[3]);
  glDepthRange(vp[4], vp[5]);
}

// An opcode not listed here is drawn as a fan.
GLenum glMode(int prim) {
  return prim == 0x80 ? GL_QUADS : prim == 0x90 ? GL_TRIANGLES : prim == 0x98 ? GL_TRIANGLE_STRIP : GL_TRIANGLE_FAN;
}

}  // namespace

// Leaves alpha test and blending alone, so the last mesaSetPixelState still applies.
void mesaDraw(const MesaScene& s, int prim, const MesaVertex* v, int n) {
  loadScene(s);
  glFrontFace(GL_CW);
  if (s.cull) {
    glEnable(GL_CULL_FACE);
    // Nonzero values other than 1 cull back faces.
    glCullFace(s.cull == 1 ? GL_FRONT : GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glEnable(GL_DEPTH_TEST);
  static const GLenum kFunc[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  // The GX compare is the table index, so 3 selects GL_LEQUAL; the mask keeps the index inside the
  // table.
  glDepthFunc(kFunc[s.zFunc & 7]);
  glDepthMask(s.zUpdate ? GL_TRUE : GL_FALSE);
  glShadeModel(GL_SMOOTH);
  glBegin(glMode(prim));
  for (int i = 0; i < n; ++i) {
    glColor4ub(v[i].color[0], v[i].color[1], v[i].color[2], v[i].color[3]);
    glVertex3fv(v[i].pos);
  }
  glEnd();
  glFinish();
}

// Uploads the textures, draws, and deletes them again within the call. nunits may be at most 2,
// the size of names and of each vertex's tex array. Culling is switched off, so the scene's cull
// field has no effect here.
void mesaDrawTextured(const MesaScene& s, int prim, const MesaTexVertex* v, int n, const MesaTexUnit* units,
                      int nunits) {
  auto pActiveTexture = (void (*)(GLenum))eglGetProcAddress("glActiveTexture");
  auto pMultiTexCoord2f = (void (*)(GLenum, GLfloat, GLfloat))eglGetProcAddress("glMultiTexCoord2f");
  GLuint names[2] = {0, 0};
  glGenTextures(nunits, names);
  for (int u = 0; u < nunits; ++u) {
    const MesaTexUnit& t = units[u];
    pActiveTexture(GL_TEXTURE0 + u);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, names[u]);
    // Rows are tightly packed; the default alignment of 4 would misread alpha-only rows whose
    // width is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int w = t.w, h = t.h;
    // Each level must hold w * h texels at its own size, halved and rounded down but never below
    // 1: 5 x 2, then 2 x 1, then 1 x 1.
    for (size_t l = 0; l < t.levels.size(); ++l) {
      std::vector<uint8_t> rgba((size_t)w * h * 4);
      for (int i = 0; i < w * h; ++i) {
        uint32_t c = t.levels[l][i];
        // Reorders 0xAARRGGBB into R, G, B, A bytes: 0x80FF4020 becomes FF 40 20 80.
        rgba[i * 4] = (uint8_t)(c >> 16); rgba[i * 4 + 1] = (uint8_t)(c >> 8);
        rgba[i * 4 + 2] = (uint8_t)c; rgba[i * 4 + 3] = (uint8_t)(c >> 24);
      }
      if (t.alphaOnly) {
        std::vector<uint8_t> a((size_t)w * h);
        for (int i = 0; i < w * h; ++i) a[i] = rgba[i * 4 + 3];
        glTexImage2D(GL_TEXTURE_2D, (GLint)l, GL_ALPHA8, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, a.data());
      } else {
        glTexImage2D(GL_TEXTURE_2D, (GLint)l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      }
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    // Ends the chain at the last level supplied; otherwise a chain stopping short of 1 x 1 would
    // be incomplete under a mipmapping filter and the unit would not texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)t.levels.size() - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t.wrapT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, t.envMode);
    if (t.envMode == GL_COMBINE) {
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, t.combineRGB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, t.combineAlpha);
      for (int i = 0; i < 3; ++i) {
        // The enums for arguments 0, 1 and 2 are consecutive, so adding i selects the argument.
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB + i, t.srcRGB[i]);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB + i, t.opRGB[i]);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA + i, t.srcAlpha[i]);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA + i, t.opAlpha[i]);
      }
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, t.envColor);
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, t.rgbScale > 0 ? t.rgbScale : 1.0f);
    }
  }
  loadScene(s);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  static const GLenum kFunc[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  glDepthFunc(kFunc[s.zFunc & 7]);
  glDepthMask(s.zUpdate ? GL_TRUE : GL_FALSE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glBegin(glMode(prim));
  for (int i = 0; i < n; ++i) {
    glColor4ub(v[i].color[0], v[i].color[1], v[i].color[2], v[i].color[3]);
    // Colour and coordinates must precede glVertex3fv, which emits the vertex with the current
    // attributes.
    for (int u = 0; u < nunits; ++u) pMultiTexCoord2f(GL_TEXTURE0 + u, v[i].tex[u][0], v[i].tex[u][1]);
    glVertex3fv(v[i].pos);
  }
  glEnd();
  glFinish();
  // Counting down leaves unit 0 active, and disabling each unit keeps later mesaDraw calls
  // untextured.
  for (int u = nunits - 1; u >= 0; --u) {
    pActiveTexture(GL_TEXTURE0 + u);
    glDisable(GL_TEXTURE_2D);
  }
  glDeleteTextures(nunits, names);
}

// OpenGL returns the bottom row first, so output row 0 is taken from row 527 of the readback.
void mesaRead(std::vector<uint32_t>& color, std::vector<uint32_t>& depth) {
  std::vector<uint8_t> rgba((size_t)kW * kH * 4);
  std::vector<uint32_t> z((size_t)kW * kH);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, z.data());
  color.resize((size_t)kW * kH);
  depth.resize((size_t)kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      size_t src = (size_t)(kH - 1 - y) * kW + x, dst = (size_t)y * kW + x;
      const uint8_t* c = &rgba[src * 4];
      color[dst] = ((uint32_t)c[3] << 24) | ((uint32_t)c[0] << 16) | ((uint32_t)c[1] << 8) | c[2];
      // Unsigned-int depth spans all 32 bits; the shift keeps the top 24, so 0xFFFFFFFF becomes
      // 0xFFFFFF.
      depth[dst] = z[src] >> 8;
    }
}

// Feedback mode returns transformed, lit and clipped vertices instead of rasterizing, so the frame
// buffer is left untouched.
std::vector<MesaFeedbackVertex> mesaFeedbackLit(const MesaScene& s, const float ambient[4], const float material[4],
                                                const MesaLight* lights, int nlights, int prim,
                                                const float (*pos)[3], const float (*nrm)[3], int n) {
  // Counts floats, not vertices: an unclipped triangle takes 2 + 3 * 7 = 23. On overflow
  // glRenderMode returns a negative count, the parse loop does not run and the result is empty.
  std::vector<GLfloat> buf(65536);
  glFeedbackBuffer((GLsizei)buf.size(), GL_3D_COLOR, buf.data());
  glRenderMode(GL_FEEDBACK);
  glMatrixMode(GL_MODELVIEW);
  // OpenGL transforms a light position by the model-view matrix current when it is set. Identity
  // keeps the positions in eye space, so loadScene must come after the lights.
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  const float zero[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);
  // Turns off lights that an earlier call with a longer list left enabled.
  for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
  for (int i = 0; i < nlights; ++i) {
    const MesaLight& l = lights[i];
    // A w of 1 makes the light positional, which attenuation by distance requires.
    float p[4] = {l.pos[0], l.pos[1], l.pos[2], 1}, c[4] = {l.color[0], l.color[1], l.color[2], 1};
    glEnable(GL_LIGHT0 + i);
    glLightfv(GL_LIGHT0 + i, GL_POSITION, p);
    glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, c);
    glLightfv(GL_LIGHT0 + i, GL_AMBIENT, zero);
    glLightfv(GL_LIGHT0 + i, GL_SPECULAR, zero);
    glLightf(GL_LIGHT0 + i, GL_CONSTANT_ATTENUATION, l.k[0]);
    glLightf(GL_LIGHT0 + i, GL_LINEAR_ATTENUATION, l.k[1]);
    glLightf(GL_LIGHT0 + i, GL_QUADRATIC_ATTENUATION, l.k[2]);
  }
  loadScene(s);
  glDisable(GL_CULL_FACE);
  glBegin(glMode(prim));
  for (int i = 0; i < n; ++i) {
    // Normals go through the model-view matrix and are not renormalized here, so their length
    // affects the diffuse term.
    glNormal3fv(nrm[i]);
    glVertex3fv(pos[i]);
  }
  glEnd();
  // Leaving feedback mode returns how many floats were written.
  GLint used = glRenderMode(GL_RENDER);
  glDisable(GL_LIGHTING);
  std::vector<MesaFeedbackVertex> out;
  for (GLint i = 0; i < used;) {
    GLfloat token = buf[i++];
    // Each polygon is a token, a vertex count and 7 floats per vertex: x, y, z and RGBA. Clipping
    // can raise the count above that of the primitive. A different token ends the parse, keeping
    // the vertices gathered so far.
    if (token != GL_POLYGON_TOKEN) break;
    int count = (int)buf[i++];
    for (int k = 0; k < count; ++k, i += 7) {
      MesaFeedbackVertex fv;
      fv.x = buf[i];
      fv.y = (float)kH - buf[i + 1];
      // Window z runs from 0 to 1, so 1.0 becomes 16777215.
      fv.z = buf[i + 2] * 16777215.0f;
      for (int c = 0; c < 4; ++c) fv.color[c] = buf[i + 3 + c] * 255.0f;
      out.push_back(fv);
    }
  }
  return out;
}

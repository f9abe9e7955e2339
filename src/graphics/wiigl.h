// The GL-like device: the engine's OpenGL 1.x style entry points over the GX graphics processor.
//
// Every entry point takes OpenGL enum values and behaves like its OpenGL namesake except where
// its comment says otherwise. State setters only record: the wanted state lives in one record,
// the state last sent to GX in a second, and a set of dirty bits says which groups differ. A
// draw (immediate mode, vertex arrays, a display-list call) sends the dirty groups first, in a
// fixed order, then its geometry. Viewport, depth range, scissor switch and clear colour are sent
// at once.
//
// Depth is reversed: the projections put the near plane at +1, so the depth functions are
// mirrored when they reach GX (GL_LESS draws what GX_GREATER passes).
//
// Arguments outside the accepted sets are ignored silently; wiiglGetError is always 0. Limits of
// the device's fixed buffers are fatal panics that name the limit to raise.
//
// Threads: main thread only; no locks.
#ifndef KALVO_GRAPHICS_WIIGL_H
#define KALVO_GRAPHICS_WIIGL_H

#include "platform/types.h"
#include "sdk/mtx/mtx.h"

typedef U32 GLenum;
typedef U32 GLbitfield;
typedef U32 GLuint;
typedef S32 GLint;
typedef S32 GLsizei;
typedef U8 GLboolean;
typedef U8 GLubyte;
typedef F32 GLfloat;
typedef F64 GLdouble;
typedef F64 GLclampd;
typedef F32 GLclampf;

// ---- OpenGL values the device accepts (and the device's own) ----
enum : GLenum {
  GL_ZERO = 0,
  GL_ONE = 1,
  GL_POINTS = 0,
  GL_LINES,
  GL_LINE_LOOP,
  GL_LINE_STRIP,
  GL_TRIANGLES,
  GL_TRIANGLE_STRIP,
  GL_TRIANGLE_FAN,
  GL_QUADS,
  GL_QUAD_STRIP,
  GL_POLYGON,
  GL_CURRENT_BIT = 0x1,
  GL_DEPTH_BUFFER_BIT = 0x100,
  GL_ENABLE_BIT = 0x2000,
  GL_COLOR_BUFFER_BIT = 0x4000,
  GL_NEVER = 0x200,
  GL_LESS,
  GL_EQUAL,
  GL_LEQUAL,
  GL_GREATER,
  GL_NOTEQUAL,
  GL_GEQUAL,
  GL_ALWAYS,
  GL_SRC_COLOR = 0x300,
  GL_ONE_MINUS_SRC_COLOR,
  GL_SRC_ALPHA,
  GL_ONE_MINUS_SRC_ALPHA,
  GL_DST_ALPHA,
  GL_ONE_MINUS_DST_ALPHA,
  GL_DST_COLOR,
  GL_ONE_MINUS_DST_COLOR,
  GL_FRONT = 0x404,
  GL_BACK = 0x405,
  GL_CW = 0x900,
  GL_CCW = 0x901,
  GL_CURRENT_COLOR = 0xB00,
  GL_CULL_FACE = 0xB44,
  GL_LIGHTING = 0xB50,
  GL_FOG = 0xB60,
  GL_FOG_COLOR = 0xB66,
  GL_COLOR_CLEAR_VALUE = 0xC22,
  GL_DEPTH_TEST = 0xB71,
  GL_DEPTH_WRITEMASK = 0xB72,
  GL_NORMALIZE = 0xBA1,
  GL_MODELVIEW_STACK_DEPTH = 0xBA3,
  GL_PROJECTION_STACK_DEPTH = 0xBA4,
  GL_TEXTURE_STACK_DEPTH = 0xBA5,
  GL_MODELVIEW_MATRIX = 0xBA6,
  GL_PROJECTION_MATRIX = 0xBA7,
  GL_TEXTURE_MATRIX = 0xBA8,
  GL_ALPHA_TEST = 0xBC0,
  GL_BLEND_DST = 0xBE0,
  GL_BLEND_SRC = 0xBE1,
  GL_BLEND = 0xBE2,
  GL_SCISSOR_TEST = 0xC11,
  GL_TEXTURE_GEN_S = 0xC60,
  GL_TEXTURE_GEN_T = 0xC61,
  GL_MAX_LIGHTS = 0xD31,
  GL_MAX_TEXTURE_SIZE = 0xD33,
  GL_TEXTURE_2D = 0xDE1,
  GL_UNSIGNED_BYTE = 0x1401,
  GL_UNSIGNED_SHORT = 0x1403,
  GL_UNSIGNED_INT = 0x1405,
  GL_FLOAT = 0x1406,
  GL_COMPILE = 0x1300,
  GL_COMPILE_AND_EXECUTE = 0x1301,
  GL_MODELVIEW = 0x1700,
  GL_PROJECTION = 0x1701,
  GL_TEXTURE = 0x1702,
  GL_TEXTURE_ENV_COLOR = 0x2201,
  GL_OBJECT_LINEAR = 0x2401,
  GL_SPHERE_MAP = 0x2402,
  GL_CLIP_PLANE0 = 0x3000,
  GL_LIGHT0 = 0x4000,
  GL_FUNC_ADD = 0x8006,
  GL_MIN = 0x8007,
  GL_MAX = 0x8008,
  GL_FUNC_SUBTRACT = 0x800A,
  GL_FUNC_REVERSE_SUBTRACT = 0x800B,
  GL_POLYGON_OFFSET_FILL = 0x8037,
  GL_VERTEX_ARRAY = 0x8074,
  GL_NORMAL_ARRAY = 0x8075,
  GL_COLOR_ARRAY = 0x8076,
  GL_TEXTURE_COORD_ARRAY = 0x8078,
  GL_TEXTURE0_ARB = 0x84C0,
  GL_MAX_TEXTURE_UNITS_ARB = 0x84E2,
  GL_TRANSPOSE_MODELVIEW_MATRIX_ARB = 0x84E3,
  GL_TRANSPOSE_PROJECTION_MATRIX_ARB = 0x84E4,
  GL_TRANSPOSE_TEXTURE_MATRIX_ARB = 0x84E5,
  // Textures
  GL_BYTE = 0x1400,
  GL_SHORT = 0x1402,
  GL_INT = 0x1404,
  GL_BITMAP = 0x1A00,
  GL_COLOR_INDEX = 0x1900,
  GL_STENCIL_INDEX = 0x1901,
  GL_DEPTH_COMPONENT = 0x1902,
  GL_RED = 0x1903,
  GL_GREEN = 0x1904,
  GL_BLUE = 0x1905,
  GL_ALPHA = 0x1906,
  GL_RGB = 0x1907,
  GL_RGBA = 0x1908,
  GL_LUMINANCE = 0x1909,
  GL_LUMINANCE_ALPHA = 0x190A,
  GL_BGRA_EXT = 0x80E1,
  GL_R3_G3_B2 = 0x2A10,
  GL_ALPHA4 = 0x803B,
  GL_ALPHA16 = 0x803E,
  GL_LUMINANCE4 = 0x803F,
  GL_LUMINANCE8 = 0x8040,
  GL_LUMINANCE16 = 0x8042,
  GL_LUMINANCE4_ALPHA4 = 0x8043,
  GL_LUMINANCE16_ALPHA16 = 0x8048,
  GL_INTENSITY = 0x8049,
  GL_INTENSITY16 = 0x804D,
  GL_RGB2_EXT = 0x804E,
  GL_RGB4 = 0x804F,
  GL_RGB16 = 0x8054,
  GL_RGBA2 = 0x8055,
  GL_RGBA16 = 0x805B,
  GL_COLOR_INDEX8_EXT = 0x80E5,
  GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034,
  GL_UNSIGNED_SHORT_1_5_5_5_REV = 0x8366,
  GL_TEXTURE_MAG_FILTER = 0x2800,
  GL_TEXTURE_MIN_FILTER = 0x2801,
  GL_TEXTURE_WRAP_S = 0x2802,
  GL_TEXTURE_WRAP_T = 0x2803,
  GL_TEXTURE_BORDER_COLOR = 0x1004,
  GL_NEAREST = 0x2600,
  GL_LINEAR = 0x2601,
  GL_NEAREST_MIPMAP_NEAREST = 0x2700,
  GL_LINEAR_MIPMAP_NEAREST = 0x2701,
  GL_NEAREST_MIPMAP_LINEAR = 0x2702,
  GL_LINEAR_MIPMAP_LINEAR = 0x2703,
  GL_CLAMP = 0x2900,
  GL_REPEAT = 0x2901,
  GL_COLOR_CHANNEL0_KESTRO = 0x8500,
  // Lights, material and fog
  GL_AMBIENT = 0x1200,
  GL_DIFFUSE = 0x1201,
  GL_SPECULAR = 0x1202,
  GL_POSITION = 0x1203,
  GL_SPOT_DIRECTION = 0x1204,
  GL_SPOT_EXPONENT = 0x1205,
  GL_SPOT_CUTOFF = 0x1206,
  GL_CONSTANT_ATTENUATION = 0x1207,
  GL_LINEAR_ATTENUATION = 0x1208,
  GL_QUADRATIC_ATTENUATION = 0x1209,
  GL_EMISSION = 0x1600,
  GL_SHININESS = 0x1601,
  GL_AMBIENT_AND_DIFFUSE = 0x1602,
  GL_COLOR_INDEXES = 0x1603,
  GL_LIGHT_MODEL_AMBIENT = 0xB53,
  GL_FRONT_AND_BACK = 0x408,
  GL_FOG_DENSITY = 0xB62,
  GL_FOG_START = 0xB63,
  GL_FOG_END = 0xB64,
  GL_FOG_MODE = 0xB65,
  GL_EXP = 0x800,
  GL_EXP2 = 0x801,
  // Texture environment and coordinate generation
  GL_ADD = 0x104,
  GL_REPLACE = 0x1E01,
  GL_S = 0x2000,
  GL_T = 0x2001,
  GL_R = 0x2002,
  GL_Q = 0x2003,
  GL_MODULATE = 0x2100,
  GL_DECAL = 0x2101,
  GL_TEXTURE_ENV_MODE = 0x2200,
  GL_TEXTURE_ENV = 0x2300,
  GL_EYE_LINEAR = 0x2400,
  GL_TEXTURE_GEN_MODE = 0x2500,
  GL_OBJECT_PLANE = 0x2501,
  GL_EYE_PLANE = 0x2502,
  GL_COMBINE = 0x8570,
  GL_COMBINE_RGB = 0x8571,
  GL_COMBINE_ALPHA = 0x8572,
  GL_RGB_SCALE = 0x8573,
  GL_INTERPOLATE = 0x8575,
  GL_CONSTANT = 0x8576,
  GL_PRIMARY_COLOR = 0x8577,
  GL_PREVIOUS = 0x8578,
  GL_SOURCE0_RGB = 0x8580,
  GL_SOURCE0_ALPHA = 0x8588,
  GL_OPERAND0_RGB = 0x8590,
  GL_OPERAND0_ALPHA = 0x8598,
};

// The device's own values: client state "use the per-attribute index arrays", and the two
// display-list modes (arrays flushed from the processor cache on the first call only, or on
// every call).
enum : GLenum {
  WIIGL_INDEXED_ARRAYS_KESTRO = 0x1310,
  WIIGL_LIST_FLUSH_ONCE = 0x1302,
  WIIGL_LIST_FLUSH_ALWAYS = 0x1303,
  // Texture environment: operands that replicate the rasterised red, green or blue into all four
  // components (swap tables 1-3); the rasterised colour of channel 1 as a source; the constant
  // one half (colour only); the combine functions "s0 x s1 + s2" and "(s0 x s2 + s1 x (1 - s2))
  // x s3" (two stages).
  WIIGL_SRC_RED_KESTRO = 0x8100,
  WIIGL_SRC_GREEN_KESTRO = 0x8101,
  WIIGL_SRC_BLUE_KESTRO = 0x8102,
  WIIGL_SECONDARY_COLOR_KESTRO = 0x8103,
  WIIGL_HALF_KESTRO = 0x8104,
  WIIGL_MODULATE_ADD_KESTRO = 0x8110,
  WIIGL_INTERPOLATE_MODULATE_KESTRO = 0x8111,
};

// ---- Start-up, video mode and frame swap (wiiglInit.cpp, wiiglSwap.cpp) ----
// Chooses the render mode from the console's TV format, progressive setting and cable (logged
// on the debug output) into the device's render mode and video mode; returns the retraces to
// wait after configuring the video interface (100 when progressive output is wanted and the
// interface does not scan progressively yet, else 0). An unknown format gets NTSC interlaced.
U32 wiiglInitTV();
// Brings the console's graphics up once (later calls return at once): the render mode, two
// YUV frame buffers in MEM2, GX on a 256 KiB FIFO in MEM1 (kept when GX was already started),
// the display copy, the video interface (configured, blanked, retrace waits), the frame queues,
// the clean-up thread and the retrace and breakpoint callbacks, the device's state, then three
// black frames and the picture unblanked. Main thread.
void wiiglInit();
// The video mode: width 640 and the embedded frame buffer's height of the render mode.
void wiiglGetVideoMode(U32* width, U32* height);
// Ends a frame: queues it for the GPU, copies the embedded frame buffer into the next video
// buffer with clearing, flips the draw-sync token, sleeps while more than one frame is queued,
// tells a playing movie, and frees what was deleted before the previous frame end. Main thread.
void wiiglSwapBuffers();
// After a copy of the frame buffer into a texture: flushes and resends blend and depth.
void wiiglPostCopy();
// The movie player's state query (2: playing) and its frame-drawn notice, installed by the
// program's start-up; until then no movie plays.
void wiiglSetMovieHooks(S32 (*getState)(), void (*drawDone)());

// ---- Capabilities and fixed-function state ----
void wiiglEnable(GLenum cap);
void wiiglDisable(GLenum cap);
GLboolean wiiglIsEnabled(GLenum cap);
void wiiglCullFace(GLenum mode);
void wiiglFrontFace(GLenum mode);
void wiiglDepthFunc(GLenum func);
void wiiglDepthMask(GLboolean flag);
// Red, green and blue are one switch (on only when all three are); alpha is its own.
void wiiglColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
// Sources GL_ZERO, GL_ONE, 0x302-0x307; destinations GL_ZERO, GL_ONE, 0x300-0x305. An accepted
// source with a refused destination stores the source and marks nothing.
void wiiglBlendFunc(GLenum src, GLenum dst);
// GL_FUNC_ADD, GL_FUNC_SUBTRACT and GL_FUNC_REVERSE_SUBTRACT (drawn as one plus one).
void wiiglBlendEquationEXT(GLenum mode);
void wiiglAlphaFunc(GLenum func, GLclampf ref);
// Only "any offset or none" reaches GX: a small fixed depth offset while polygon offset fill is on.
void wiiglPolygonOffset(GLfloat factor, GLfloat units);
// Sent at once: the frame is cleared to it by the display copy at the frame's end.
void wiiglClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
// These three do nothing (the display copy clears; there is no clipping).
void wiiglClear(GLbitfield mask);
void wiiglDrawBuffer(GLenum mode);
void wiiglClipPlane(GLenum plane, const GLdouble* equation);
// A stack of 16 whole-state copies. Pop restores only: with GL_COLOR_BUFFER_BIT the alpha-test
// and blend enables and the blend factors; with GL_CURRENT_BIT the current colours, texture
// coordinates and normal; with GL_DEPTH_BUFFER_BIT the depth-test enable. A push beyond 16 or a
// pop of an empty stack is refused (debug assert).
void wiiglPushAttrib(GLbitfield mask);
void wiiglPopAttrib();
GLenum wiiglGetError();
// An unknown pname leaves the output untouched. The stack-depth queries answer the capacity 32.
void wiiglGetIntegerv(GLenum pname, GLint* out);
void wiiglGetFloatv(GLenum pname, GLfloat* out);
// Always writes 16 doubles (wiiglGetFloatv into 16 floats, whatever the pname).
void wiiglGetDoublev(GLenum pname, GLdouble* out);
// After anything else programmed GX directly: re-runs the fixed GX set-up and marks every state
// group, so the next draw resends everything.
void wiiglDirtyAll();

// ---- Matrices, projection, viewport ----
// GL_MODELVIEW, GL_PROJECTION or GL_TEXTURE; any other mode is a fatal panic.
void wiiglMatrixMode(GLenum mode);
// Each stack holds 32 matrices; a push beyond or a pop at the bottom is refused (debug assert).
void wiiglPushMatrix();
void wiiglPopMatrix();
void wiiglLoadIdentity();
void wiiglLoadMatrixf(const GLfloat* m);              // column-major, as OpenGL
void wiiglLoadTransposeMatrixfARB(const GLfloat* m);  // row-major
void wiiglMultMatrixf(const GLfloat* m);
void wiiglMultTransposeMatrixfARB(const GLfloat* m);
void wiiglScalef(GLfloat x, GLfloat y, GLfloat z);
void wiiglRotatef(GLfloat angleDegrees, GLfloat x, GLfloat y, GLfloat z);
void wiiglTranslatef(GLfloat x, GLfloat y, GLfloat z);
// The device's projections (not OpenGL's): the near plane maps to +1 and the far plane to -1
// (frustum), or z to -(z + far) / (far - near) (ortho, GX's own orthographic matrix). Other
// projection-mode transforms are folded into the position matrix; a projection loaded with
// wiiglLoadMatrixf does not reach GX.
void wiiglFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                  GLdouble zFar);
void wiiglOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                GLdouble zFar);
// 1 on success; 0 with the outputs untouched when a w is 0 or the matrix is singular.
GLint wiigluProject(GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble model[16],
                    const GLdouble proj[16], const GLint viewport[4], GLdouble* winX,
                    GLdouble* winY, GLdouble* winZ);
GLint wiigluUnProject(GLdouble winX, GLdouble winY, GLdouble winZ, const GLdouble model[16],
                      const GLdouble proj[16], const GLint viewport[4], GLdouble* objX,
                      GLdouble* objY, GLdouble* objZ);
// Bottom-left origin in the 640-wide frame; sent at once (with the scissor) when it changes.
void wiiglViewport(GLint x, GLint y, GLsizei width, GLsizei height);
// Equal values are pulled 0.001 apart; both clamped to 0..1.
void wiiglDepthRange(GLclampd zNear, GLclampd zFar);
// The active texture unit reads texture-coordinate set `unit` - GL_TEXTURE0_ARB.
void wiiglMapTextureCoordKESTRO(GLenum unit);
// A point or a direction moved into view space in place (position matrix of the next draw).
void wiiglPointToView(Vec* p);
void wiiglDirToView(Vec* d);

// ---- Immediate mode ----
// Modes 0-9. Which attributes a vertex carries is fixed at wiiglBegin: a normal with lighting on,
// else colour 0 (and colour 1 with the second colour on), and the coordinates of every texture
// unit that needs them. Vertex calls outside a block are ignored.
void wiiglBegin(GLenum mode);
void wiiglEnd();
void wiiglVertex2f(GLfloat x, GLfloat y);
void wiiglVertex2i(GLint x, GLint y);
void wiiglVertex2fv(const GLfloat* v);
void wiiglVertex3f(GLfloat x, GLfloat y, GLfloat z);
void wiiglVertex3fv(const GLfloat* v);
void wiiglNormal3f(GLfloat x, GLfloat y, GLfloat z);
void wiiglNormal3fv(const GLfloat* v);
// Colours go to the active colour channel; floats are clamped to 0..1 and truncated to bytes.
void wiiglColor3f(GLfloat r, GLfloat g, GLfloat b);
void wiiglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void wiiglColor3ub(GLubyte r, GLubyte g, GLubyte b);
void wiiglColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
void wiiglColor3fv(const GLfloat* v);
void wiiglColor4fv(const GLfloat* v);
void wiiglColor3ubv(const GLubyte* v);
void wiiglTexCoord2f(GLfloat s, GLfloat t);  // unit 0
// target GL_TEXTURE0_ARB + 0..7; other targets are ignored.
void wiiglMultiTexCoord2fARB(GLenum target, GLfloat s, GLfloat t);
void wiiglRecti(GLint x1, GLint y1, GLint x2, GLint y2);

// ---- Vertex arrays and indexed drawing ----
// Positions: size 2 or 3, GL_FLOAT. Normals: GL_FLOAT. Colours (active colour channel): size 3
// or 4, GL_FLOAT or GL_UNSIGNED_BYTE. Texture coordinates (client-active unit): size 2,
// GL_FLOAT. An unsupported size or type is stored but keeps the previous GX format.
void wiiglVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void wiiglNormalPointer(GLenum type, GLsizei stride, const void* pointer);
void wiiglColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void wiiglTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
// Per-attribute index arrays (used with client state WIIGL_INDEXED_ARRAYS_KESTRO): vertex i
// takes its position, colour or coordinates at entry i of the attribute's own array.
void wiiglVertexIndexPointerKESTRO(const U32* indices);
void wiiglColorIndexPointerKESTRO(const U32* indices);
void wiiglTextureIndexPointerKESTRO(const U32* indices);
void wiiglEnableClientState(GLenum cap);
void wiiglDisableClientState(GLenum cap);
// Draws whose index range lies inside [first, first + count) share one copy of the arrays.
void wiiglLockArraysEXT(GLint first, GLsizei count);
void wiiglUnlockArraysEXT();
// GL_QUAD_STRIP draws as indexed quads; GL_LINE_LOOP and modes above 9 draw nothing.
void wiiglDrawArrays(GLenum mode, GLint first, GLsizei count);
// At most 65,536 indices of GL_UNSIGNED_BYTE or GL_UNSIGNED_INT (more draw nothing); 32-bit
// indices are cut to 16 bits.
void wiiglDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);

// ---- Textures ----
// A texture's name is the console physical address of its record (never 0). Units 0-7
// (GL_TEXTURE0_ARB + n) each hold one texture; name 0 binds the white 8 x 8 default texture.
// Images are converted at upload into the GX tile format the internal format chooses (see
// wiiglTexImage2D); drawing only sends a few registers per changed unit.
void wiiglGenTextures(GLsizei n, GLuint* names);
// 0 and values that are not textures are ignored. Units holding a deleted texture get the
// default; its memory stays until a purge, as GX may still read it.
void wiiglDeleteTextures(GLsizei n, const GLuint* names);
// Frees every deleted texture (only when nothing queued for the GPU can read them).
void wiiglPurgeTextures();
// The frame end's purge: frees the textures deleted before the previous frame end (the frame
// still queued for the GPU may read those deleted since).
void wiiglPurgeTexturesOfLastFrame();
void wiiglBindTexture(GLenum target, GLuint name);
// One level of the bound texture. Internal formats: 1/GL_ALPHA* -> I4 alpha; 2/GL_LUMINANCE*_
// ALPHA* -> IA4; 3/GL_RGB* -> RGB565; 4/GL_RGBA* -> RGBA8; GL_LUMINANCE* -> I4; GL_INTENSITY*
// -> I4 with alpha; 0x1920-0x1927 the GX formats I4, IA4, I8, IA8, RGB565, RGB5A3, RGBA8, CMPR;
// GL_COLOR_INDEX8_EXT -> C8 (C4 when a GL_COLOR_INDEX level 0 has every index below 16).
// Formats GL_COLOR_INDEX, GL_RED/GREEN/BLUE, GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE(_ALPHA) with
// the component types (host order); GL_UNSIGNED_SHORT_5_5_5_1 and _1_5_5_5_REV texels (host
// order) with GL_RGBA or GL_BGRA_EXT. Sides 1-1,024 ("texture too large" above); a level above 0
// must have the level's size, and level 0 of a texture with an image its size.
void wiiglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                     GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);
// A whole image already in GX tiles (code 0x1920-0x1929: I4, IA4, I8, IA8, RGB565, RGB5A3,
// RGBA8, CMPR, C4, C8) with levels 0..maxLevel, copied in.
void wiiglTexImageWii2D(GLenum code, GLsizei width, GLsizei height, GLuint maxLevel,
                        const void* data);
// Replaces a rectangle of level 0 of the bound texture (offsets from its top-left texel) with
// GL_RGB or GL_RGBA GL_UNSIGNED_BYTE rows, converted into the texture's texels and tiles
// (RGB565, RGB5A3 and RGBA8 textures), and invalidates the texture cache. Another level,
// format, type or texel format, or a rectangle outside the level, writes nothing and reports as
// the unsupported entry points do.
void wiiglTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLsizei width,
                        GLsizei height, GLenum format, GLenum type, const void* pixels);
// Copies the frame rectangle (bottom-left origin) into the bound texture's level, from its
// first texel (the offsets are ignored). Nothing happens when the texture has no image or the
// rectangle's tiles do not fit the level's place in the buffer.
void wiiglCopyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x,
                            GLint y, GLsizei width, GLsizei height);
// The bound texture's palette: GL_RGBA (4 bytes an entry, stored RGB5A3) or GL_RGB (3 bytes,
// RGB565).
void wiiglColorTableEXT(GLenum target, GLenum internalFormat, GLsizei count, GLenum format,
                        GLenum type, const GLubyte* table);
void wiiglTexParameterf(GLenum target, GLenum pname, GLfloat value);
void wiiglTexParameteri(GLenum target, GLenum pname, GLint value);
void wiiglTexParameterfv(GLenum target, GLenum pname, const GLfloat* values);
// pname 0x1010: 1 when the bound texture has a texel (or palette entry) with alpha strictly
// between 0 and 255.
void wiiglGetTexParameteriv(GLenum target, GLenum pname, GLint* out);
GLuint wiiglGetTexGXFmtKESTRO(GLenum target);
void* wiiglGetTexDataKESTRO(GLenum target);
// Selectors: units 0-7, colour channels 0-1; anything else is ignored.
void wiiglActiveTextureARB(GLenum unit);
void wiiglClientActiveTextureARB(GLenum unit);
void wiiglActiveColorKESTRO(GLenum channel);

// ---- Lights, material and fog ----
// Lights GL_LIGHT0 + 0..7 (others are ignored). Positions and spot directions are taken into
// view space with the model-view matrix of the call, as OpenGL does. One lit colour channel: the
// lights' diffuse colours light it; the material's, the light model's and every enabled light's
// ambient fold into one constant ambient register per draw; spots are flat (the exponent is
// stored only); specular and shininess are stored only.
void wiiglLightfv(GLenum light, GLenum pname, const GLfloat* values);
void wiiglLightf(GLenum light, GLenum pname, GLfloat value);
// GL_BACK is ignored; any other face sets the front material.
void wiiglMaterialfv(GLenum face, GLenum pname, const GLfloat* values);
void wiiglLightModelfv(GLenum pname, const GLfloat* values);
// GL_EXP and GL_EXP2 fog run from 0 to 8 / density (no fog while the density is 0 or less);
// GL_LINEAR from start to end; orthographic fog after wiiglOrtho.
void wiiglFogf(GLenum pname, GLfloat value);
void wiiglFogi(GLenum pname, GLint value);
void wiiglFogfv(GLenum pname, const GLfloat* values);
// The ambient register a lit draw sends: red, green, blue, alpha bytes from the top.
U32 wiiglGetAmbientColor();

// ---- Texture environment and coordinate generation ----
// The active unit's environment. Modes GL_REPLACE, GL_MODULATE, GL_DECAL and GL_COMBINE (not
// GL_BLEND or GL_ADD); combine functions GL_REPLACE, GL_MODULATE, GL_ADD, GL_INTERPOLATE and
// (colour only) the two WIIGL_*_KESTRO functions; sources GL_ZERO, GL_ONE (colour), GL_TEXTURE,
// GL_CONSTANT, GL_PRIMARY_COLOR, GL_PREVIOUS, WIIGL_SECONDARY_COLOR_KESTRO, WIIGL_HALF_KESTRO
// (colour); operands GL_SRC_COLOR .. GL_ONE_MINUS_SRC_ALPHA (colour), GL_SRC_ALPHA and
// GL_ONE_MINUS_SRC_ALPHA (alpha) and the WIIGL_SRC_*_KESTRO swaps. Other values are ignored.
// The enabled units become GX texture-environment stages in unit order at the next draw; a
// combination GX cannot express (a GL_ONE_MINUS_* operand, a fifth unit with a constant) stops
// the set-up at that unit, leaving the stages sent before it.
void wiiglTexEnvi(GLenum target, GLenum pname, GLint value);
void wiiglTexEnvf(GLenum target, GLenum pname, GLfloat value);
void wiiglTexEnvfv(GLenum target, GLenum pname, const GLfloat* values);
// GL_TEXTURE_ENV_MODE, or GL_TEXTURE_ENV_COLOR as four components times 32,767.
void wiiglGetTexEnviv(GLenum target, GLenum pname, GLint* out);
// GL_S or GL_T of the active unit: GL_EYE_LINEAR, GL_OBJECT_LINEAR or GL_SPHERE_MAP; and the
// object and eye planes.
void wiiglTexGeni(GLenum coord, GLenum pname, GLint value);
void wiiglTexGenfv(GLenum coord, GLenum pname, const GLfloat* values);
// ---- Display lists ----
// Names 1-16384. GenLists reserves `range` consecutive names (first fit) and panics when none
// are left; a range of 0 returns 0.
GLuint wiiglGenLists(GLsizei range);
GLboolean wiiglIsList(GLuint name);
// Modes WIIGL_LIST_FLUSH_ONCE and WIIGL_LIST_FLUSH_ALWAYS record; any other mode (GL_COMPILE
// included) records nothing and the draws go to the screen. Names outside 1-16384 do nothing.
void wiiglNewList(GLuint name, GLenum mode);
void wiiglEndList();
void wiiglCallList(GLuint name);
void wiiglDeleteLists(GLuint first, GLsizei range);
// Frees the blocks of every deleted list (only when no queued frame calls them).
void wiiglPurgeLists();
// The frame end's purge: frees the lists deleted before the previous frame end.
void wiiglPurgeListsOfLastFrame();

// ---- Read-back (wiiglReadBack.cpp) ----
// The embedded frame buffer is the only colour buffer: wiiglReadBuffer selects nothing.
// wiiglReadPixels reads a window rectangle (x, y from the bottom-left, as the viewport counts)
// after everything sent so far has been drawn: formats GL_RGB and GL_RGBA (alpha 255: the frame
// buffer keeps none), types GL_UNSIGNED_BYTE and GL_FLOAT (0..1); rows bottom first, packed.
// Another format or type, or a rectangle outside the frame buffer, writes nothing and reports as
// the unsupported entry points do.
void wiiglReadBuffer(GLenum mode);
void wiiglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels);

// ---- Not supported (wiiglInit.cpp) ----
// Each only reports "wiiglStub (<source file> : <line>)" on the debug output; the vertex-buffer
// allocation returns null and its lock 0.
void wiiglBlendColorEXT(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void wiigluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top);
void wiiglArrayElement(GLint i);
void wiiglLineWidth(GLfloat width);
void wiiglPolygonMode(GLenum face, GLenum mode);
void wiiglPointSize(GLfloat size);
void* wiiglAllocateVertexBufferEXT(GLsizei size, GLint format, GLboolean preserve);
GLint wiiglLockVertexBufferEXT(GLint handle, GLsizei size);
void wiiglUnlockVertexBufferEXT(GLint handle);
void wiiglSetVertexBufferEXT(GLint handle);
void wiiglFreeVertexBufferEXT(GLint handle);
void wiiglClearStencil(GLint s);
void wiiglColor3i(GLint r, GLint g, GLint b);
void wiiglHint(GLenum target, GLenum mode);
void wiiglStencilFunc(GLenum func, GLint ref, GLuint mask);
void wiiglStencilMask(GLuint mask);
void wiiglStencilOp(GLenum fail, GLenum zFail, GLenum zPass);

#endif

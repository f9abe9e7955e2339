// Billboard details (tsLastDetail.h) and the shape snapshots they are made of.
//
// A snapshot draws the instance twice into a centred viewport of the frame buffer, over black and
// over white, and reads both back: where the two agree the shape covered the pixel, and the
// difference between the passes is how much of the background showed through. With coverage
// a = s / 765, s = sum over the channels of 255 - (white - black), the colour over black divided
// by a is the shape's own colour. High quality draws at up to twice the size and averages each
// block weighted by coverage.
#include <math.h>

#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureHandle.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "math/mMathFn.h"
#include "platform/platformVideo.h"
#include "shapes/tsLastDetail.h"
#include "shapes/tsShapeInstance.h"

// Paired by index with the corners in points: the upper corners (z = r) take v = 1. That fits the
// snapshots, whose row 0 is the bottom row of the frame buffer read-back.
const Point2F TSLastDetail::smTVerts[4] = {Point2F(0, 1), Point2F(1, 1), Point2F(1, 0),
                                           Point2F(0, 0)};
const Point3F TSLastDetail::smNorms[4] = {Point3F(0, -1, 0), Point3F(0, -1, 0), Point3F(0, -1, 0),
                                          Point3F(0, -1, 0)};
// When nonzero, the render methods leave their arrays, blending, texturing and depth mask as set
// for the draw, and the caller has to restore them.
U8 TSLastDetail::smDirtyMode = 0;
// Upper limit of the enlargement in high-quality snapshots; values below 1 act as 1.
S32 TSShapeInstance::smMaxSnapshotScale = 2;

namespace {

// OpenGL numbers the sources and operands of a combiner consecutively, so the later ones are
// offsets from number 0.
constexpr GLenum kSource1Rgb = GL_SOURCE0_RGB + 1;
constexpr GLenum kSource2Rgb = GL_SOURCE0_RGB + 2;
constexpr GLenum kOperand1Rgb = GL_OPERAND0_RGB + 1;
constexpr GLenum kOperand2Rgb = GL_OPERAND0_RGB + 2;
constexpr GLenum kSource1Alpha = GL_SOURCE0_ALPHA + 1;
constexpr GLenum kOperand1Alpha = GL_OPERAND0_ALPHA + 1;
constexpr GLenum kTextureSource = 0x1702;  // GL_TEXTURE as a combine source

U8 clampByte(S32 v) { return U8(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

// ---- construction ----------------------------------------------------------------------------

TSLastDetail::TSLastDetail(TSShapeInstance* shape, U32 equator, U32 polar, F32 angle, bool poles,
                           S32 dl, S32 dim)
    : numEquatorSteps(equator), numPolarSteps(polar), polarAngle(angle), includePoles(poles) {
  const TSShape* s = shape->getShape();
  const F32 r = s->radius;
  // The quad lies in the XZ plane around the origin, facing along -Y. The centre is kept apart
  // because render moves the origin there first.
  points[0].set(-r, 0, r);
  points[1].set(r, 0, r);
  points[2].set(r, 0, -r);
  points[3].set(-r, 0, -r);
  center = s->center;

  // Each equator step has 2 * polar + 1 pictures, and the poles add two: 4 equator steps, 1 polar
  // step and poles make 4 * 3 + 2 = 14.
  const U64 views = U64(equator) * (2 * polar + 1) + (poles ? 2 : 0);
  if (dim <= 0 || views == 0)
    return;
  // Four bytes per pixel, without the mip levels: 14 views of 64 pixels count as 229376 bytes.
  // Past the limit no picture is made, and render then draws nothing.
  if (views * U64(dim) * U64(dim) * 4 > kMaxPictureBytes) {
    Con::errorf("TSLastDetail: %u views of %d pixels are more than a billboard may hold",
                U32(views), dim);
    return;
  }
  const F32 equatorStep = M_2PI_F / F32(equator ? equator : 1);
  const F32 polarStep = polar ? (M_PI_F / 2.0f - angle) / F32(polar) : 0.0f;
  // snapshot overwrites the matrix it is given, so each view gets a copy. A failed snapshot still
  // adds its null entry, which keeps the later pictures at the indices chooseView computes.
  auto take = [&](const MatrixF& camera) {
    MatrixF cam(camera);
    bitmaps.push_back(shape->snapshot(U32(dim), U32(dim), true, cam, dl, 1.0f, true));
  };
  // The storage order is a contract with chooseView: all polar views of one equator step lie
  // together, then those of the next step, and the two poles come last.
  for (U32 e = 0; e < equator; e++) {
    const F32 z = F32(e) * equatorStep;
    // The tilt runs from angle - pi/2 to pi/2 - angle. With 2 polar steps and angle 0 it takes
    // -pi/2, -pi/4, 0, pi/4 and pi/2.
    F32 x = polar ? angle - M_PI_F / 2.0f : 0.0f;
    for (U32 p = 0; p < 2 * polar + 1; p++) {
      MatrixF camera(Point3F(0, 0, z - M_PI_F));
      camera.mul(MatrixF(camera), MatrixF(Point3F(x, 0, 0)));
      take(camera);
      x += polarStep;
    }
  }
  if (poles) {
    take(MatrixF(Point3F(M_PI_F / 2.0f, 0, 0)));
    take(MatrixF(Point3F(-M_PI_F / 2.0f, 0, 0)));
  }
  // textures gets one entry per picture, null when nothing was registered, so the two lists stay
  // the same length. The destructor and bindView depend on that.
  for (GBitmap* picture : bitmaps) {
    TextureObject* object = picture && TextureManager::smTextureManagerActive
                                ? TextureManager::registerTexture(nullptr, picture, true)
                                : nullptr;
    textures.push_back(object ? new TextureHandle(object) : nullptr);
  }
}

TSLastDetail::~TSLastDetail() {
  // A registered picture belongs to its texture record, which frees it with the last handle.
  for (U32 i = 0; i < bitmaps.size(); i++) {
    // Exactly one of the two owns the picture; deleting both would free it twice.
    if (textures[i])
      delete textures[i];
    else
      delete bitmaps[i];
  }
  textures.clear();
  bitmaps.clear();
}

// ---- choosing the view -----------------------------------------------------------------------

void TSLastDetail::chooseView(const MatrixF& mv, const Point3F&) {
  const F32* m = mv;
  const Point3F t(m[3], m[7], m[11]);
  // The transpose of the rotation times the translation: the object as the camera sees it, in
  // the object's axes.
  const Point3F v(m[0] * t.x + m[4] * t.y + m[8] * t.z, m[1] * t.x + m[5] * t.y + m[9] * t.z,
                  m[2] * t.x + m[6] * t.y + m[10] * t.z);
  // Must equal the number of pictures the constructor takes per equator step, or the index lands
  // in another step's views.
  const U32 perStep = 2 * numPolarSteps + 1;
  F32 polar = 0;
  if (includePoles || numPolarSteps) {
    const F32 len = v.len();
    // The angle from the object's +Z axis, 0 to pi. The clamp keeps rounding from pushing the
    // cosine out of the range of acos.
    polar = len > 0 ? mAcos(mClampF(v.z / len, -1.0f, 1.0f)) : 0.0f;
  }
  S32 index;
  if (includePoles && (polar < polarAngle || polar > M_PI_F - polarAngle)) {
    // The pole pictures follow all equator views: with 4 steps of 3 views they are 12, near +Z,
    // and 13, near -Z.
    index = S32(numEquatorSteps * perStep) + (polar > polarAngle ? 1 : 0);
    rotationAngle = mAtan(m[5], m[4]);
  } else {
    const F32 equatorStep = M_2PI_F / F32(numEquatorSteps ? numEquatorSteps : 1);
    // The factor 0.999 keeps a full turn inside the last step: with 4 steps it gives 3.996 and so
    // step 3, where 4 would point past the equator views. Multiplied by 3 views per step, the
    // index starts at 9.
    F32 f = F32(S32(0.999f * (M_PI_F + mAtan(v.x, v.y)) / equatorStep) * S32(perStep));
    if (numPolarSteps) {
      const F32 polarStep = (M_PI_F / 2.0f - polarAngle) / F32(numPolarSteps);
      // Adds the polar band as a fraction that the conversion below cuts off. With one polar step,
      // polarAngle 0 and polar 2.0, 2.0 / 1.571 = 1.27, so a start of 9 becomes view 10.
      f += (polar - polarAngle) / polarStep;
    }
    // A negative float must not be converted to unsigned, so it falls back to view 0.
    index = f > 0 ? S32(U32(f)) : 0;
    rotationAngle = mAtan(m[2], m[10]);
  }
  const S32 last = S32(textures.size()) - 1;
  bitmapIndex = index > last ? last : (index < 0 ? 0 : index);
}

// ---- drawing ---------------------------------------------------------------------------------

void TSLastDetail::fogOf(const TSShapeInstance* shape, F32 colour[4]) {
  // Without fog set up the colour and the amount in element 3 are zero, so callers blend in
  // nothing.
  if (shape->fogSetUp()) {
    for (U32 i = 0; i < 4; i++)
      colour[i] = shape->getLastFog()[i];
  } else {
    colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
  }
}

// Draws one stored view as a quad that faces the camera. The matrix is moved to the shape's
// centre, chooseView sets bitmapIndex and rotationAngle from it, and a matrix holding only that
// position and roll replaces it for the draw. The caller's matrix is back on return.
void TSLastDetail::render(TSShapeInstance* shape, F32 alpha, bool fog) {
  if (bitmaps.empty())
    return;
  wiiglPushMatrix();
  MatrixF mv;
  dglGetModelview(&mv);
  Point3F c;
  // Only the rotation part applies to the centre; the translation is already in the position it is
  // added to. chooseView reads that position, so this has to come first.
  mv.mulV(center, &c);
  mv.setPosition(mv.getPosition() + c);
  chooseView(mv, Point3F(1, 1, 1));
  MatrixF billboard(true);
  // A roll of up to 0.01 radian is dropped and the identity kept.
  if (rotationAngle * rotationAngle > 0.0001f) {
    const F32 cs = mCos(rotationAngle), sn = mSin(rotationAngle);
    billboard[0] = cs;
    billboard[2] = sn;
    billboard[8] = -sn;
    billboard[10] = cs;
  }
  billboard.setPosition(mv.getPosition());
  dglLoadMatrix(&billboard);
  // The billboard matrix carries no scale of its own, so the object's scale is applied again.
  if (const Point3F* s = TSShapeInstance::smRenderData.objectScale)
    wiiglScalef(s->x, s->y, s->z);

  const bool combine = dglDoesSupportTextureEnvCombine() && dglDoesSupportARBMultitexture() &&
                       !gOpenGLDisableTEC && !gOpenGLDisableARBMT;
  if (!fog) {
    renderNoFog(shape, alpha);
  } else if (combine) {
    renderFog_MultiCombine(shape, alpha);
  } else {
    // No unit to blend the fog colour in: the fog weakens the billboard instead.
    F32 f[4];
    fogOf(shape, f);
    // Alpha 0.8 under a fog amount of 0.25 is drawn with 0.6.
    renderNoFog(shape, alpha * (1.0f - mClampF(f[3], 0.0f, 1.0f)));
  }
  wiiglPopMatrix();
}

void TSLastDetail::bindView(const TSShapeInstance*) const {
  const TSShapeInstance::RenderData& rd = TSShapeInstance::smRenderData;
  U32 name = 0;
  // An override texture takes precedence over the chosen view. Where neither gives a name, 0 binds
  // OpenGL's default texture.
  if (rd.useOverride)
    name = rd.override.getGLName();
  else if (bitmapIndex >= 0 && U32(bitmapIndex) < textures.size() && textures[U32(bitmapIndex)])
    name = textures[U32(bitmapIndex)]->getGLName();
  wiiglBindTexture(GL_TEXTURE_2D, name);
}

void TSLastDetail::beginArrays(F32 alpha) const {
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  // The pointer refers to this object's own points and is read at the draw call. In dirty mode it
  // stays set, so this object must outlive any draw that still uses it.
  wiiglVertexPointer(3, GL_FLOAT, 0, points);
  wiiglEnableClientState(GL_NORMAL_ARRAY);
  wiiglNormalPointer(GL_FLOAT, 0, smNorms);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglTexCoordPointer(2, GL_FLOAT, 0, smTVerts);
  // Modulate multiplies the texture by the incoming colour, which is how alpha fades the picture.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const GLfloat material[4] = {1.0f, 1.0f, 1.0f, alpha};
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
}

void TSLastDetail::endArrays() const {
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_NORMAL_ARRAY);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void TSLastDetail::renderNoFog(TSShapeInstance* shape, F32 alpha) {
  beginArrays(alpha);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglEnable(GL_TEXTURE_2D);
  bindView(shape);
  // The colour carries the alpha too: with lighting off the material's alpha would not apply.
  wiiglColor4f(1.0f, 1.0f, 1.0f, alpha);
  // The quad's transparent parts would otherwise write depth and hide what is drawn behind them
  // later.
  wiiglDepthMask(0);
  wiiglDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  if (!smDirtyMode) {
    endArrays();
    wiiglDepthMask(1);
    wiiglDisable(GL_BLEND);
    wiiglDisable(GL_TEXTURE_2D);
  }
}

void TSLastDetail::renderFog_MultiCombine(TSShapeInstance* shape, F32 alpha) {
  beginArrays(alpha);
  wiiglEnable(GL_TEXTURE_2D);
  bindView(shape);
  wiiglColor4f(1.0f, 1.0f, 1.0f, alpha);

  // Unit 1 blends the fog colour over the textured colour by the fog amount; alpha passes.
  F32 fog[4];
  fogOf(shape, fog);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglEnable(GL_TEXTURE_2D);
  // OpenGL skips a unit that has no usable texture, so one is bound although this combiner reads
  // only the constant and the previous unit.
  bindView(shape);
  wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, fog);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  // Interpolate computes source 0 * source 2 + source 1 * (1 - source 2). A fog red of 0.4 at
  // amount 0.25 over a textured 0.8 gives 0.1 + 0.6 = 0.7.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_CONSTANT);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, kSource1Rgb, GL_PREVIOUS);
  wiiglTexEnvi(GL_TEXTURE_ENV, kOperand1Rgb, GL_SRC_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, kSource2Rgb, GL_CONSTANT);
  wiiglTexEnvi(GL_TEXTURE_ENV, kOperand2Rgb, GL_SRC_ALPHA);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglDepthMask(0);
  wiiglDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  if (!smDirtyMode) {
    // Texturing is switched per unit: this call acts on unit 1, and the one after the switch on
    // unit 0.
    wiiglDisable(GL_TEXTURE_2D);
    wiiglActiveTextureARB(GL_TEXTURE0_ARB);
    endArrays();
    wiiglDisable(GL_BLEND);
    wiiglDepthMask(1);
    wiiglDisable(GL_TEXTURE_2D);
  }
  // Also runs in dirty mode, so later texture calls address unit 0 again.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
}

void TSLastDetail::renderFog_Combine(TSShapeInstance* shape, F32 alpha) {
  renderNoFog(shape, alpha);
  // The second pass lays the fog colour over the picture's shape by the fog amount.
  GLboolean lighting = wiiglIsEnabled(GL_LIGHTING);
  F32 fog[4];
  fogOf(shape, fog);
  beginArrays(alpha);
  // With lighting on, the fog colour set below would be replaced by the lit material colour.
  wiiglDisable(GL_LIGHTING);
  wiiglEnable(GL_TEXTURE_2D);
  bindView(shape);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglDepthMask(1);
  wiiglColor4f(fog[0], fog[1], fog[2], fog[3]);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  // Fog amount times picture alpha, so the transparent parts of the quad receive no fog.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  wiiglTexEnvi(GL_TEXTURE_ENV, kSource1Alpha, kTextureSource);
  wiiglTexEnvi(GL_TEXTURE_ENV, kOperand1Alpha, GL_SRC_ALPHA);
  wiiglDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (!smDirtyMode) {
    endArrays();
    wiiglDisable(GL_BLEND);
    wiiglDisable(GL_TEXTURE_2D);
  }
  if (lighting)
    wiiglEnable(GL_LIGHTING);
}

// ---- snapshots -------------------------------------------------------------------------------

GBitmap* TSShapeInstance::snapshot(TSShape* shape, U32 width, U32 height, bool mip,
                                   MatrixF& cameraMatrix, S32 dl, F32 intraDL, bool hiQuality) {
  if (!shape)
    return nullptr;
  // The temporary instance exists only for this picture, which does not depend on it afterwards
  // and passes to the caller.
  TSShapeInstance* instance = new TSShapeInstance(shape, true, nullptr);
  GBitmap* picture = instance->snapshot(width, height, mip, cameraMatrix, dl, intraDL, hiQuality);
  delete instance;
  return picture;
}

GBitmap* TSShapeInstance::snapshot(U32 width, U32 height, bool mip, MatrixF& cameraMatrix, S32 dl,
                                   F32 intraDL, bool hiQuality) {
  // setCurrentDetail clamps the intra-detail and applies the skip of the highest details.
  setCurrentDetail(dl, intraDL);
  animate();
  return snapshot(width, height, mip, cameraMatrix, hiQuality);
}

// Draws the current detail level and returns a new bitmap that the caller owns, or null when the
// sizes are unusable or the picture does not fit the window. cameraMatrix supplies only the
// viewing direction and comes back as the model-view matrix used.
GBitmap* TSShapeInstance::snapshot(U32 width, U32 height, bool mip, MatrixF& cameraMatrix,
                                   bool hiQuality) {
  const Point2I window = Platform::getWindowSize();
  if (window.x <= 0 || window.y <= 0 || width == 0 || height == 0 || !mShape)
    return nullptr;
  // Doubles while the picture still fits: 64 by 64 in a 640 by 480 window reaches 4, since 512 is
  // too high. The cap below then brings it to smMaxSnapshotScale, 2 by default, so 128 by 128 is
  // drawn.
  S32 scale = 1;
  if (hiQuality)
    while (2 * scale * S32(width) <= window.x && 2 * scale * S32(height) <= window.y)
      scale *= 2;
  if (scale > smMaxSnapshotScale)
    scale = smMaxSnapshotScale > 1 ? smMaxSnapshotScale : 1;
  const S32 W = S32(width) * scale, H = S32(height) * scale;
  if (W > window.x || H > window.y)
    return nullptr;  // the picture does not fit the frame buffer

  GLfloat clearColour[4];
  wiiglGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  RectI savedViewport;
  dglGetViewport(&savedViewport);
  const S32 left = window.x / 2 - W / 2, top = window.y / 2 - H / 2;
  dglSetViewport(RectI(left, top, W, H));
  // The viewport counts from the top, clearing and reading from below. For H = 128 in a window 481
  // high, top is 176 but bottom is 481 - 304 = 177.
  const S32 bottom = window.y - (top + H);  // the viewport's bottom row, counted from below

  const F32 r = mShape->radius;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  dglSetFrustum(-r, r, -r, r, 1.0, 20.0 * r, true);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  Point3F forward;
  cameraMatrix.getColumn(1, &forward);
  // The camera looks along its Y axis from ten radii away, so the shape spans 9r to 11r, inside
  // the far plane at 20r.
  cameraMatrix.setPosition(mShape->center - forward * (10.0f * r));
  // The camera's placement becomes the transform into camera space that the model-view matrix
  // needs.
  cameraMatrix.inverse();
  dglLoadMatrix(&cameraMatrix);

  wiiglDisable(GL_CULL_FACE);
  wiiglDisable(GL_LIGHTING);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthFunc(GL_LEQUAL);

  Vector<U8> black, white;
  black.setSize(U32(W * H * 3));
  white.setSize(U32(W * H * 3));
  for (int pass = 0; pass < 2; pass++) {
    const F32 c = pass ? 1.0f : 0.0f;
    wiiglClearColor(c, c, c, c);
    // Clearing depth obeys the depth mask, which the previous pass may have left off.
    wiiglDepthMask(1);
    wiiglClearRegion(left, bottom, W, H);
    // Both passes must draw the same pose and level, since a difference between them is taken for
    // background showing through.
    render(mCurrentDetailLevel, mCurrentIntraDetailLevel, nullptr);
    wiiglReadBuffer(GL_BACK);
    wiiglReadPixels(left, bottom, W, H, GL_RGB, GL_UNSIGNED_BYTE,
                    (pass ? white : black).address());
  }
  wiiglDisable(GL_DEPTH_TEST);
  wiiglClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  dglSetViewport(savedViewport);

  GBitmap* picture = new GBitmap(width, height, mip, GBitmap::RGBA);
  // Coverage 0..765 of an image pixel.
  auto coverage = [&](U32 i) {
    // An untouched pixel reads 0 and 255 in each channel and gives 0; an opaque one reads the same
    // twice and gives 765. Black 100 and white 228 in all three give 3 * 127 = 381. The clamp
    // absorbs rounding in the read-back.
    const S32 s = (255 - (S32(white[i]) - black[i])) + (255 - (S32(white[i + 1]) - black[i + 1])) +
                  (255 - (S32(white[i + 2]) - black[i + 2]));
    return s < 0 ? 0 : (s > 765 ? 765 : s);
  };
  for (U32 y = 0; y < height; y++) {
    for (U32 x = 0; x < width; x++) {
      U8* out = picture->getAddress(x, y);
      if (!hiQuality) {
        const U32 i = (y * U32(W) + x) * 3;
        const S32 s = coverage(i);
        // Nothing covered this pixel, and the division below would be by zero.
        if (s == 0) {
          out[0] = out[1] = out[2] = out[3] = 0;
          continue;
        }
        const F32 a = F32(s) / 765.0f;
        // The read-back over black is already scaled by coverage. With 100 and s = 381, a is
        // 0.498, the colour becomes 200 and the alpha 127.
        for (U32 k = 0; k < 3; k++)
          out[k] = clampByte(S32(F32(black[i + k]) / a));
        out[3] = U8(s / 3);
        continue;
      }
      // Over the block, only covered pixels count, each weighted by its coverage.
      F32 sum[3] = {0, 0, 0}, A = 0;
      S32 S = 0, n = 0;
      for (S32 by = 0; by < scale; by++)
        for (S32 bx = 0; bx < scale; bx++) {
          // Index of one pixel in the enlarged image: picture pixel (x, y) owns the block that
          // starts at (x * scale, y * scale).
          const U32 i = ((y * U32(scale) + U32(by)) * U32(W) + x * U32(scale) + U32(bx)) * 3;
          const S32 s = coverage(i);
          if (s <= 0)
            continue;
          for (U32 k = 0; k < 3; k++)
            sum[k] += F32(black[i + k]);
          A += F32(s) / 765.0f;
          S += s;
          n++;
        }
      // Dividing the summed colours by the summed coverage gives the weighted mean: 200 at full
      // coverage and 50 at one third make 250 / 1.333 = 187. A nearly empty block becomes black
      // instead of amplifying noise.
      const F32 invA = A <= 0.01f ? 0.0f : 1.0f / A;
      for (U32 k = 0; k < 3; k++)
        out[k] = clampByte(S32(sum[k] * invA));
      // Averages over covered pixels only, so empty ones do not thin the edge: 765 and 255 over
      // two pixels give 1020 / 6 = 170.
      out[3] = n ? U8(S / (3 * n)) : 0;
    }
  }
  // The smaller levels are derived from the full-size one, which has to be complete by now.
  if (mip)
    picture->extrudeMipLevels();
  return picture;
}

// ---- the shape's billboard details -------------------------------------------------------------

void TSShape::setupBillboardDetails(TSShapeInstance* instance) {
  // Builds the billboards once; later calls do nothing until clearBillboardDetails has emptied the
  // list.
  if (!billboardDetails.empty() || !instance)
    return;
  for (U32 dl = 0; dl < details.size(); dl++) {
    // A negative sub-shape marks a billboard detail, whose objectDetail is a packed word and not a
    // detail number.
    if (details[dl].subShape >= 0)
      continue;
    // Null entries fill the gaps so that the list is indexed by detail number. It ends at the last
    // billboard detail and may be shorter than details.
    while (billboardDetails.size() <= dl)
      billboardDetails.push_back(nullptr);
    const U32 w = U32(details[dl].objectDetail);
    // From the low bit up: 7 bits equator steps, 6 polar steps, 6 polar angle, 4 detail level, 8
    // picture size and 1 for the poles. 0xA0010084 means 4 equator steps, 1 polar step, angle 8 *
    // 0.0245 = 0.196, level 0, 64 pixels, with poles. The largest angle, 63, stays just below a
    // quarter turn.
    billboardDetails[dl] = new TSLastDetail(instance, w & 0x7F, (w >> 7) & 0x3F,
                                            F32((w >> 13) & 0x3F) * 0.024543693f, (w >> 31) != 0,
                                            S32((w >> 19) & 0xF), S32((w >> 23) & 0xFF));
  }
}

void TSShape::clearBillboardDetails() {
  // Entries for details that are not billboards are null, and deleting null does nothing.
  for (TSLastDetail* d : billboardDetails)
    delete d;
  billboardDetails.clear();
}

// volumeLight (volumeLight.h): fields and setters, the ghost update, the object box, the render
// image and the shafts' immediate-mode quads.
#include "lighting/objects/volumeLight.h"

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "scene/sceneState.h"

// Sends a textured rectangle and its fan of translucent sheets from server to client and draws
// them there with immediate-mode quads. On the server the setters store a value, rebuild the box
// where an extent changed, and mark the configuration bit; packUpdate then writes the whole shaft
// state, and unpackUpdate reads it back in the same order. On the client prepRenderImage queues a
// translucent image once per scene state, and renderObject sets up the matrices round renderGL,
// which emits the quads. The texture handle is filled by setLtexture alone, and nothing is queued
// while it is invalid.
IMPLEMENT_CO_NETOBJECT_V1(volumeLight);

namespace {

// One corner of a shaft quad: colour, texture coordinate, vertex.
void corner(const ColorF& c, F32 s, F32 t, const Point3F& p) {
  // The vertex call comes last because it emits the corner with whatever colour and texture
  // coordinate are current at that moment.
  wiiglColor4f(c.red, c.green, c.blue, c.alpha);
  wiiglTexCoord2f(s, t);
  wiiglVertex3f(p.x, p.y, p.z);
}

// The tail of foot point `p`: ShootDistance further along the ray from the source through it.
Point3F tailOf(const Point3F& p, const Point3F& source, F32 length) {
  // The distance is measured along the ray, not along z. With the defaults, corner (3, -3, 0) and
  // source (0, 0, -8) give the direction (3, -3, 8) of length 9.06, so 15 units on the tail is at
  // about (7.97, -7.97, 13.25).
  Point3F dir = p - source;
  dir.normalizeSafe();
  return p + dir * length;
}

}  // namespace

// An interned empty string rather than null, so that code testing mTexture[0] can always read a
// character.
volumeLight::volumeLight() { mTexture = StringTable->insert(""); }

// Assigning an empty handle drops the texture reference; this also covers an object destroyed
// without having gone through onRemove.
volumeLight::~volumeLight() { mTextureHandle = TextureHandle(); }

U32 volumeLight::clampSubdivision(S32 value) {
  // The sign is tested before the cast: U32(-1) is 4294967295 and would end up as 256 instead of
  // 0. So -1 gives 0, 32 stays 32 and 300 gives 256.
  if (value < 0)
    return 0;
  return U32(value) > kMaxSubdivisions ? kMaxSubdivisions : U32(value);
}

bool volumeLight::setSubdivideUField(void* obj, const char* data) {
  // Stores the clamped count itself. It does not mark the configuration bit; for an edit in the
  // inspector, inspectPostApply does that afterwards.
  static_cast<volumeLight*>(obj)->mSubdivideU = clampSubdivision(dAtoi(data));
  return false;  // stored
}

bool volumeLight::setSubdivideVField(void* obj, const char* data) {
  static_cast<volumeLight*>(obj)->mSubdivideV = clampSubdivision(dAtoi(data));
  return false;
}

void volumeLight::initPersistFields() {
  Parent::initPersistFields();
  typedef volumeLight V;
  addField("Texture", TypeFilename, Offset(mTexture, V));
  addField("lpDistance", TypeF32, Offset(mlpDistance, V));
  addField("ShootDistance", TypeF32, Offset(mShootDistance, V));
  addField("Xextent", TypeF32, Offset(mXextent, V));
  addField("Yextent", TypeF32, Offset(mYextent, V));
  // Protected fields, so that a count written by script or a mission file passes the clamp; a
  // plain field would be written straight into the member.
  addProtectedField("SubdivideU", TypeS32, Offset(mSubdivideU, V), &setSubdivideUField,
                    &defaultProtectedGetFn);
  addProtectedField("SubdivideV", TypeS32, Offset(mSubdivideV, V), &setSubdivideVField,
                    &defaultProtectedGetFn);
  addField("FootColour", TypeColorF, Offset(mFootColour, V));
  addField("TailColour", TypeColorF, Offset(mTailColour, V));
}

bool volumeLight::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The box depends on the extents and ShootDistance, so it is built from the values the fields
  // hold by now.
  buildObjectBox();
  setRenderTransform(mObjToWorld);
  return true;
}

void volumeLight::onRemove() {
  mTextureHandle = TextureHandle();
  Parent::onRemove();
}

void volumeLight::inspectPostApply() {
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  Parent::inspectPostApply();
  setMaskBits(qvConfigChangeMask);
}

void volumeLight::buildObjectBox() {
  // Full extents on each side although the foot reaches only half of them: with the defaults the
  // box is +-6, +-6, +-15 and the foot +-3 by +-3.
  mObjBox.min.set(-mXextent, -mYextent, -mShootDistance);
  mObjBox.max.set(mXextent, mYextent, mShootDistance);
  resetWorldBox();
}

// ---- setters -----------------------------------------------------------------------------------

void volumeLight::markConfig() {
  // unpackUpdate calls setLtexture on the client copy, so the setters run on both sides; only the
  // server object has changes to send.
  if (isServerObject())
    setMaskBits(qvConfigChangeMask);
}

void volumeLight::extentsChanged() {
  buildObjectBox();
  setRenderTransform(mObjToWorld);
  markConfig();
}

void volumeLight::setLtexture(const char* name) {
  // Null counts as no texture. The old handle is dropped before the test, so an empty name leaves
  // an invalid handle and the shafts stop being drawn.
  mTexture = StringTable->insert(name ? name : "");
  mTextureHandle = TextureHandle();
  if (mTexture[0])
    mTextureHandle = TextureHandle(mTexture, TextureHandleType(0), true);
  markConfig();
}

void volumeLight::setlpDistance(F32 value) {
  mlpDistance = value;
  markConfig();
}

void volumeLight::setShootDistance(F32 value) {
  mShootDistance = value;
  extentsChanged();
}

void volumeLight::setXextent(F32 value) {
  mXextent = value;
  extentsChanged();
}

void volumeLight::setYextent(F32 value) {
  mYextent = value;
  extentsChanged();
}

void volumeLight::setSubdivideU(S32 value) {
  mSubdivideU = clampSubdivision(value);
  markConfig();
}

void volumeLight::setSubdivideV(S32 value) {
  mSubdivideV = clampSubdivision(value);
  markConfig();
}

void volumeLight::setfootColour(const ColorF& colour) {
  mFootColour = colour;
  markConfig();
}

void volumeLight::settailColour(const ColorF& colour) {
  mTailColour = colour;
  markConfig();
}

// ---- network -----------------------------------------------------------------------------------

U32 volumeLight::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  // The shaft data follows the parent's whatever `mask` holds, with no flag in front. Any change
  // to the order or types here must be mirrored in unpackUpdate, or every later read is out of
  // step.
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  stream->writeAffineTransform(mObjToWorld);
  stream->writeString(mTexture);
  stream->write(mlpDistance);
  stream->write(mShootDistance);
  stream->write(mXextent);
  stream->write(mYextent);
  stream->write(mSubdivideU);
  stream->write(mSubdivideV);
  stream->write(mFootColour);
  stream->write(mTailColour);
  return retMask;
}

void volumeLight::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  MatrixF mat;
  stream->readAffineTransform(&mat);
  char texture[BitStream::StringBufferSize];  // readString stops at 255 characters
  // The name is interned before the comparison below, which is why comparing pointers is enough to
  // compare the strings.
  stream->readString(texture);
  // Loaded again only when the name changes: every update carries it, and a missing file is
  // reported once.
  if (StringTable->insert(texture) != mTexture)
    setLtexture(texture);
  stream->read(&mlpDistance);
  stream->read(&mShootDistance);
  stream->read(&mXextent);
  stream->read(&mYextent);
  // Read into locals and clamped again, so the members never hold a count above the limit,
  // whatever arrives.
  U32 u = 0, v = 0;
  stream->read(&u);
  stream->read(&v);
  mSubdivideU = u > kMaxSubdivisions ? kMaxSubdivisions : u;
  mSubdivideV = v > kMaxSubdivisions ? kMaxSubdivisions : v;
  stream->read(&mFootColour);
  stream->read(&mTailColour);
  // Applied only after all reads, so the box and the render transform are computed from the new
  // extents and the new placement together.
  setTransform(mat);
  buildObjectBox();
  setRenderTransform(mObjToWorld);
}

// ---- drawing -----------------------------------------------------------------------------------

bool volumeLight::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // An object can be offered more than once for the same state and key; recording the key before
  // the other tests makes the later calls return at once, so the shafts are not added twice.
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (!mEnable || !mTextureHandle.isValid() || !state->isObjectRendered(this))
    return false;
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = this;
  // Translucent and sorted by its reference point, since the sheets blend over what is already
  // drawn.
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::Point;
  state->setImageRefPoint(this, image);
  state->insertRenderImage(image);
  return false;
}

void volumeLight::renderObject(SceneState* state, SceneRenderImage* image) {
  Parent::renderObject(state, image);

  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  // Kept to be put back at the end, as the projection setup below may change it.
  RectI viewport;
  dglGetViewport(&viewport);
  state->setupBaseProjection();
  wiiglPushMatrix();
  dglMultMatrix(&getRenderTransform());

  renderGL();

  // Undoes the state renderGL leaves on: modulation, texturing and blending. The matrices are then
  // popped in the reverse order of the pushes.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

void volumeLight::renderGL() {
  const F32 hx = mXextent * 0.5f, hy = mYextent * 0.5f, s = mShootDistance;
  const Point3F source(0, 0, -mlpDistance);
  const ColorF& foot = mFootColour;
  const ColorF& tail = mTailColour;

  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglEnable(GL_BLEND);
  // Adds colour times alpha to the picture, so the order of the sheets does not matter. A white
  // texel at the default foot adds 0.2 per channel, and the default tail adds nothing.
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  wiiglDepthMask(0);
  wiiglBindTexture(GL_TEXTURE_2D, mTextureHandle.getGLName());

  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthMask(1);
  // Alpha 1 replaces the foot colour's own alpha, so the rectangle is added at full strength;
  // blending is still on. It also writes depth, unlike the sheets.
  const ColorF opaqueFoot = {foot.red, foot.green, foot.blue, 1.0f};
  wiiglBegin(GL_QUADS);
  corner(opaqueFoot, 0, 0, Point3F(-hx, -hy, 0));
  corner(opaqueFoot, 1, 0, Point3F(hx, -hy, 0));
  corner(opaqueFoot, 1, 1, Point3F(hx, hy, 0));
  corner(opaqueFoot, 0, 1, Point3F(-hx, hy, 0));
  wiiglEnd();
  mLastQuads = 1;

  const U32 nu = mSubdivideU, nv = mSubdivideV;
  // Leaves before the division by nu below, and before depth writes are turned off, so the caller
  // gets them enabled on either path.
  if (nu == 0)
    return;
  // Without this, a sheet drawn first could hide the ones crossing behind it.
  wiiglDepthMask(0);
  wiiglBegin(GL_QUADS);
  // Sheets across x, from the last to the first: each a strip in the plane x = const, its two
  // halves meeting on the y = 0 line.
  for (U32 i = nu + 1; i-- > 0;) {
    // With 32 subdivisions and extent 6, i = 8 gives u = 0.25 and x = -1.5, the same texture
    // coordinate the foot has at that x.
    const F32 u = F32(i) / F32(nu);
    const F32 x = F32(i) * mXextent / F32(nu) - hx;
    const Point3F a(x, -hy, 0), b(x, hy, 0);
    const Point3F ta = tailOf(a, source, s), tb = tailOf(b, source, s);
    // a and b mirror each other in y, and so do their tails; ta and tb share x and z, which puts
    // midTail halfway between them.
    const Point3F mid(x, 0, 0), midTail(ta.x, 0, ta.z);
    // Foot and tail corners share their texture coordinates, so each texel is stretched along the
    // shaft while the colour fades from foot to tail.
    corner(foot, u, 0, a);
    corner(foot, u, 0.5f, mid);
    corner(tail, u, 0.5f, midTail);
    corner(tail, u, 0, ta);
    corner(tail, u, 0.5f, midTail);
    corner(foot, u, 0.5f, mid);
    corner(foot, u, 1, b);
    corner(tail, u, 1, tb);
  }
  mLastQuads += 2 * (nu + 1);
  // Sheets across y; none when SubdivideV is 0 (there is no spacing to place them by).
  if (nv > 0) {
    for (U32 j = 0; j <= nv; j++) {
      const F32 v = F32(j) / F32(nv);
      const F32 y = F32(j) * mYextent / F32(nv) - hy;
      const Point3F c(-hx, y, 0), d(hx, y, 0);
      const Point3F tc = tailOf(c, source, s), td = tailOf(d, source, s);
      // Here the mirror axis is x: tc and td share y and z, so the middle of the tail edge has x =
      // 0.
      const Point3F mid(0, y, 0), midTail(0, tc.y, tc.z);
      corner(foot, 0, v, c);
      corner(foot, 0.5f, v, mid);
      corner(tail, 0.5f, v, midTail);
      corner(tail, 0, v, tc);
      corner(tail, 0.5f, v, midTail);
      corner(foot, 0.5f, v, mid);
      corner(foot, 1, v, d);
      corner(tail, 1, v, td);
    }
    mLastQuads += 2 * (nv + 1);
  }
  wiiglEnd();
  wiiglDepthMask(1);
}

// ---- script ------------------------------------------------------------------------------------

ConsoleMethod(volumeLight, setLTexture, void, 3, 3, "vlight.setTexture(bitmap)") {
  (void)argc;
  object->setLtexture(argv[2]);
}

ConsoleMethod(volumeLight, setlpDistance, void, 3, 3, "vlight.setlpDistance(value)") {
  (void)argc;
  object->setlpDistance(dAtof(argv[2]));
}

ConsoleMethod(volumeLight, setShootDistance, void, 3, 3, "vlight.setShootDistance(value)") {
  (void)argc;
  object->setShootDistance(dAtof(argv[2]));
}

ConsoleMethod(volumeLight, setXextent, void, 3, 3, "vlight.setXextent(value)") {
  (void)argc;
  object->setXextent(dAtof(argv[2]));
}

ConsoleMethod(volumeLight, setYextent, void, 3, 3, "vlight.setYextent(value)") {
  (void)argc;
  object->setYextent(dAtof(argv[2]));
}

ConsoleMethod(volumeLight, setSubdivideU, void, 3, 3, "vlight.setSubdivideU(value)") {
  (void)argc;
  // Text that is not a number reads as 0, which leaves only the foot.
  object->setSubdivideU(dAtoi(argv[2]));
}

ConsoleMethod(volumeLight, setSubdivideV, void, 3, 3, "vlight.setSubdivideV(value)") {
  (void)argc;
  object->setSubdivideV(dAtoi(argv[2]));
}

ConsoleMethod(volumeLight, setfootColour, void, 6, 6, "vlight.setfootColour(r, g, b, a)") {
  (void)argc;
  // Six arguments because the method name and the object come first; the components start at
  // argv[2].
  object->setfootColour({dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5])});
}

ConsoleMethod(volumeLight, settailColour, void, 6, 6, "vlight.settailColour(r, g, b, a)") {
  (void)argc;
  object->settailColour({dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5])});
}

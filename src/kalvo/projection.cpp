// Projection: coverage image, masks, measurements, lines, snapshots and the PNG file
// (projection.h). The paint step's operations are in projectorPaint.cpp.
#include "kalvo/projection.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "console/console.h"
#include "core/bitRender.h"
#include "graphics/textureManager.h"
#include "platform/fileStream.h"

namespace {

// Keeps paint as one byte per texel in a square image, with bit masks beside it that record which
// texels were touched. A line stroke becomes two triangles, rasterised into the brush mask, merged
// into the painted mask and applied to the image by an operation chosen from the mode; the texture
// is uploaded again last. Measurements and pattern tests read the same bytes and masks. The
// constructor settles the coverage first, since its side fixes the size of the masks. Conversions
// between world and texel space depend on the light matrix and the radius, so both must be set
// beforehand.
constexpr TextureHandleType kKeptImageKind = 1;  // uploads level 0 and keeps the image

bool valueFormat(U32 format) {
  return format == GBitmap::RGBA || format == GBitmap::Alpha || format == GBitmap::Luminance;
}

// With a multiple of 32 each row starts on a word boundary, so a mask has exactly side / 32 words
// per row.
bool usableSide(U32 side) { return side > 0 && side % 32 == 0; }

// The upper bits of the index pick the word and the low five the bit: index 70 is bit 6 of word 2.
// The index is not checked, so callers clamp first.
inline bool maskBit(const Vector<U32>& mask, U32 index) {
  return (mask[index >> 5] >> (index & 31)) & 1u;
}

void setAll(Vector<U32>& mask, U32 words, U32 value) {
  mask.setSize(words);
  for (U32& w : mask)
    w = value;
}

// Whole texels of a texel-space point's x and z, clamped into the image. Points come from script
// texts and files, so the clamp is done in float first: NaN and huge values convert defined.
Point2I texelOf(const Point3F& p, S32 width) {
  // The last valid index, so a width of 128 turns a coordinate of 200 into 127.
  const F32 hi = F32(width - 1);
  auto whole = [hi](F32 v) {
    F32 f = std::floor(v + 0.5f);
    // Written as a negated test because NaN fails every comparison; f < 0 would let it through to
    // the integer conversion.
    if (!(f >= 0.0f))
      f = 0.0f;
    if (f > hi)
      f = hi;
    return S32(f);
  };
  return Point2I(whole(p.x), whole(p.z));
}

// Cross product of the arms from o to a and from o to b; its sign tells the winding. The products
// are taken in 64 bits.
S64 cross(const Point2I& a, const Point2I& o, const Point2I& b) {
  return S64(a.x - o.x) * (b.y - o.y) - S64(a.y - o.y) * (b.x - o.x);
}

// One triangle into the mask when its corners are distinct, wound so that the rasteriser's
// facing test passes (a line always draws, whichever way it runs).
void lineTriangle(Point2I p0, Point2I p1, const Point2I& p2, S32 width, U32* bits) {
  if (p0 == p1 || p1 == p2 || p0 == p2)
    return;
  // Swapping two corners reverses the winding and keeps the same triangle. Corners (10,0), (0,0),
  // (0,10) give 10 * 10 = 100 and are swapped; starting from (0,0), (10,0) gives -100 and they
  // stay.
  if (cross(p0, p1, p2) > 0) {
    const Point2I t = p0;
    p0 = p1;
    p1 = t;
  }
  BitRender::render(p0, p1, p2, width, bits);
}

void logOpenFailure(const char* name, const char* how) {
  Con::printf("Error: unable to open file: %s for %s", name ? name : "", how);
}

}  // namespace

// ---- per-texel operations ------------------------------------------------------------------------

void Projection::AddMaskToByte(U8 bits, U8* texel, U8 value, S32 stride) {
  for (U32 i = 0; i < 8; i++, texel += stride)
    if (bits & (1u << i)) {
      // Summed in 32 bits so that the overflow is visible: 200 + 100 is 300 and is stored as 255,
      // where a byte would wrap to 44.
      const U32 sum = U32(*texel) + value;
      *texel = U8(sum > 255 ? 255 : sum);
    }
}

void Projection::SubstractMaskFromByte(U8 bits, U8* texel, U8 value, S32 stride) {
  // Comparing before subtracting keeps the byte from wrapping: 50 less 80 is stored as 0.
  for (U32 i = 0; i < 8; i++, texel += stride)
    if (bits & (1u << i))
      *texel = U8(value > *texel ? 0 : *texel - value);
}

void Projection::SetByteFromMask(U8 bits, U8* texel, U8 value, S32 stride) {
  for (U32 i = 0; i < 8; i++, texel += stride)
    if (bits & (1u << i))
      *texel = value;
}

Projection::MaskOp Projection::opFor(U32 mode) {
  if (mode == Substractive)
    return SubstractMaskFromByte;
  if (mode == Fixed)
    return SetByteFromMask;
  return AddMaskToByte;
}

void Projection::applyBitMask(MaskOp op, const U32* mask, U8* bits, U8 value, S32 width,
                              GBitmap::BitmapFormat format) {
  if (!op || !mask || !bits || !valueFormat(format) || !usableSide(U32(width)))
    return;
  const S32 stride = format == GBitmap::RGBA ? 4 : 1;
  // The value is the last byte of a pixel, so this starts at byte 3 (alpha) for RGBA and at byte 0
  // for the one-byte formats.
  U8* texel = bits + (stride - 1);
  // A side of 128 gives 128 * 4 = 512 words. The mask must hold that many, as its length is not
  // passed in.
  const U32 words = U32(width) * U32(width / 32);
  for (U32 w = 0; w < words; w++, texel += 32 * stride) {
    const U32 word = mask[w];
    if (!word)
      continue;
    for (U32 half = 0; half < 2; half++) {
      const U32 h = (word >> (16 * half)) & 0xFFFFu;
      if (!h)
        continue;
      // The lower half covers texels 0 to 15 of the word and the upper half 16 to 31; each half is
      // then handed on as two bytes.
      U8* t = texel + 16 * half * stride;
      if (h & 0xFFu)
        op(U8(h), t, value, stride);
      if (h >> 8)
        op(U8(h >> 8), t + 8 * stride, value, stride);
    }
  }
}

void Projection::extractBitMask(U32* mask, const U8* bits, S32 width, U8 channel,
                                GBitmap::BitmapFormat format) {
  if (!mask || !bits || !valueFormat(format) || !usableSide(U32(width)))
    return;
  const U32 stride = format == GBitmap::RGBA ? 4 : 1;
  // Channel numbers above 3 are brought down to 3, which keeps the read inside the pixel.
  const U32 offset = format == GBitmap::RGBA ? (channel < 3 ? channel : 3) : 0;
  const U32 texels = U32(width) * U32(width);
  for (U32 i = 0; i < texels; i++) {
    const U32 bit = 1u << (i & 31);
    // Both branches write the bit, so the mask needs no clearing first and old bits do not
    // survive.
    if (bits[i * stride + offset] > 127)
      mask[i >> 5] |= bit;
    else
      mask[i >> 5] &= ~bit;
  }
}

// ---- construction ----------------------------------------------------------------------------------

void Projection::adopt(GBitmap* image, GBitmap*& slot, TextureHandle& texture, bool& owned) {
  // The previous image goes first, so the new image must not be the one already in the slot, or it
  // could be freed before it is stored.
  release(slot, texture, owned);
  slot = image;
  if (TextureManager::smTextureManagerActive) {
    // From here the texture handle keeps the image alive, so the projection must not delete it as
    // well.
    texture = TextureHandle(nullptr, image, kKeptImageKind, false);
    owned = false;
  } else {
    owned = true;
  }
}

void Projection::release(GBitmap*& slot, TextureHandle& texture, bool& owned) {
  // The handle is dropped before the image is deleted, so no texture of ours still refers to freed
  // memory. For an image not owned here, this is the whole release.
  texture = TextureHandle();
  if (owned)
    delete slot;
  slot = nullptr;
  owned = false;
}

Projection::Projection(const char* mask, const char* texture, const char* pattern, U32 mode) {
  const bool manager = TextureManager::smTextureManagerActive;
  if (texture && texture[0]) {
    if (manager) {
      mProjTex = TextureHandle(texture, kKeptImageKind, false);
      mProjImage = mProjTex.getBitmap();
    } else {
      mProjImage = TextureManager::loadBitmapInstance(texture, true);
      mOwnsProjImage = mProjImage != nullptr;
    }
  }
  if (mask && mask[0]) {
    GBitmap* maskImage = nullptr;
    if (manager) {
      mMaskTex = TextureHandle(mask, kKeptImageKind, false);
      // The coverage gets painted on, so it takes a copy and leaves the bitmap held by the mask
      // texture unchanged.
      if (mMaskTex.getBitmap())
        maskImage = new GBitmap(*mMaskTex.getBitmap());
    } else {
      maskImage = TextureManager::loadBitmapInstance(mask, true);
    }
    // Masks are handled 32 texels a word: only a square image of a side that is a multiple of
    // 32 can be the coverage; another one leaves the coverage fresh.
    if (maskImage && maskImage->getWidth() == maskImage->getHeight() &&
        usableSide(maskImage->getWidth()) && maskImage->getFormat() != GBitmap::WiiTexture)
      adopt(maskImage, mCoverage, mCoverageTex, mOwnsCoverage);
    else
      delete maskImage;
  }
  if (!mCoverage) {
    adopt(new GBitmap(FreshSize, FreshSize, false, GBitmap::Alpha), mCoverage, mCoverageTex,
          mOwnsCoverage);
    // Remembers that the coverage was just created, so that the constructor ends by clearing it; a
    // loaded mask keeps its values as initial paint.
    mFresh = true;
  }
  mWidth = S32(mCoverage->getWidth());
  // Depends on mWidth, so it can be worked out only after the coverage is settled.
  const U32 words = maskWords();
  // Sized before the pattern is read, because extractBitMask writes through a bare address. A
  // pattern that is absent, unreadable or of another size leaves these zero, so nothing matches
  // it.
  for (Vector<U32>& p : mPattern)
    setAll(p, words, 0);
  if (pattern && pattern[0]) {
    FileStream file;
    if (file.open(pattern, Stream::Read, false)) {
      GBitmap image;
      if (image.readPNG(file) && image.getWidth() == U32(mWidth) &&
          image.getHeight() == U32(mWidth))
        for (U8 c = 0; c < 3; c++)
          extractBitMask(mPattern[c].address(), image.getBits(), mWidth, c,
                         GBitmap::BitmapFormat(image.getFormat()));
      file.close();
    } else {
      logOpenFailure(pattern, "reading");
    }
  }
  setAll(mPainted, words, 0);
  setAll(mBrush, words, 0);
  // Comes last because Clear also resets the brush and painted masks.
  if (mFresh)
    Clear(mode);
}

Projection::~Projection() {
  release(mCoverage, mCoverageTex, mOwnsCoverage);
  release(mSnapshot, mSnapTex, mOwnsSnapshot);
  // The handle goes before the image it may show. With the texture manager running, the ownership
  // flag is false and dropping the handle is all that is needed.
  mProjTex = TextureHandle();
  if (mOwnsProjImage)
    delete mProjImage;
  mProjImage = nullptr;
  mMaskTex = TextureHandle();
}

void Projection::Reset() {
  // The polygons, points and both sets of coordinates are emptied together so they cannot
  // disagree; the paint and the masks stay.
  mPolys.clear();
  mPoints.clear();
  mCoverageCoords.clear();
  mProjCoords.clear();
}

// ---- values ----------------------------------------------------------------------------------------

U8* Projection::valueBytes(S32* stride) const {
  // On null the stride is left unset, so callers must test the pointer before using either.
  if (!mCoverage || !valueFormat(mCoverage->getFormat()) || !mCoverage->getBits())
    return nullptr;
  *stride = mCoverage->getFormat() == GBitmap::RGBA ? 4 : 1;
  return mCoverage->getWritableBits() + (*stride - 1);
}

void Projection::refresh() {
  // The handle is valid only when the texture manager took the image; otherwise there is nothing
  // to upload.
  if (mCoverageTex.isValid())
    mCoverageTex.refresh();
}

void Projection::setAllValues(U8 value, U32 maskWord) {
  S32 stride;
  U8* p = valueBytes(&stride);
  // Leaves the masks alone too, so they do not report a fill that the image could not take.
  if (!p)
    return;
  const U32 texels = U32(mWidth) * U32(mWidth);
  for (U32 i = 0; i < texels; i++)
    p[i * U32(stride)] = value;
  setAll(mBrush, maskWords(), maskWord);
  setAll(mPainted, maskWords(), maskWord);
  refresh();
}

void Projection::Fill(U8 value) { setAllValues(value, ~0u); }

// Unpainted is 255 when paint subtracts and 0 otherwise; the painted mask becomes empty in both
// cases.
void Projection::Clear(U32 mode) { setAllValues(mode == Substractive ? 255 : 0, 0); }

void Projection::Fill(U32 mode) {
  // The cast selects the U8 overload, which takes a value and not a mode. Full paint is 0 in the
  // substractive mode and 255 in the others.
  Fill(U8(mode == Substractive ? 0 : 255));
}

void Projection::FillPattern(U8 channel) {
  if (channel > 2 || !mCoverage)
    return;
  // One call lifts a texel from 0 to 128, just enough for the above-127 test in TestPattern; a
  // second saturates it at 255. The brush and painted masks are not changed.
  applyBitMask(AddMaskToByte, mPattern[channel].address(), mCoverage->getWritableBits(), 128,
               mWidth, GBitmap::BitmapFormat(mCoverage->getFormat()));
  refresh();
}

U32 Projection::GetFillPercentage(U8 threshold) const {
  S32 stride;
  const U8* p = valueBytes(&stride);
  if (!p)
    return 0;
  const U32 texels = U32(mWidth) * U32(mWidth);
  U32 count = 0;
  for (U32 i = 0; i < texels; i++)
    count += p[i * U32(stride)] > threshold;
  // Integer division rounds down: 16383 of 16384 texels give 99, so 100 means that every texel
  // passed. High values are counted whatever the mode, so a cleared substractive projection gives
  // 100 for a threshold below 255.
  return count * 100u / texels;
}

U32 Projection::TestPattern(U8 channel, U8 checkCoverage, bool brush) const {
  if (channel > 2 || mPattern[channel].empty())
    return 0;
  const Vector<U32>& pattern = mPattern[channel];
  const Vector<U32>& tested = brush ? mBrush : mPainted;
  // The shorter mask sets the limit, so neither is read past its end.
  const U32 words = pattern.size() < tested.size() ? pattern.size() : tested.size();
  U32 count = 0;
  // Without the coverage check a touched texel counts whatever its paint value is now, and whole
  // words can be counted at once.
  if (!checkCoverage) {
    for (U32 w = 0; w < words; w++)
      count += U32(std::popcount(tested[w] & pattern[w]));
    return count;
  }
  S32 stride;
  const U8* p = valueBytes(&stride);
  if (!p)
    return 0;
  for (U32 w = 0; w < words; w++) {
    U32 both = tested[w] & pattern[w];
    while (both) {
      const U32 i = w * 32 + U32(std::countr_zero(both));
      count += p[i * U32(stride)] > 127;
      // Clears the lowest set bit, so the loop runs once per texel in both masks. In word 2, bits
      // 1 and 3 visit texels 65 and 67.
      both &= both - 1;
    }
  }
  return count;
}

bool Projection::TestPattern(U8 channel, Point2I texel) const {
  if (channel > 2 || mPattern[channel].empty())
    return false;
  const S32 hi = mWidth - 1;
  // A point outside the image is answered by the nearest edge texel and is not rejected.
  const S32 x = texel.x < 0 ? 0 : (texel.x > hi ? hi : texel.x);
  const S32 y = texel.y < 0 ? 0 : (texel.y > hi ? hi : texel.y);
  return maskBit(mPattern[channel], U32(y) * U32(mWidth) + U32(x));
}

bool Projection::SnapPointToPattern(U8 channel, const Point3F& in, Point3F& out, S32 range,
                                    F32) const {
  if (channel > 2 || mPattern[channel].empty())
    return false;
  // Copied first so that y is carried over and a failed search hands the point back unchanged. A
  // bad channel returns earlier and leaves out untouched.
  out = in;
  const Point2I centre = texelOf(in, mWidth);
  const S32 hi = mWidth - 1;
  // A window wider than the image visits clamped texels again: the image's side bounds it.
  if (range < 0)
    range = -1;
  // A range of 0 tests just the centre texel; a negative one, now -1, makes the loops run from 1
  // to -1, so nothing is tested and the answer is false.
  if (range > mWidth)
    range = mWidth;
  F32 best = FLT_MAX;
  bool found = false;
  for (S32 i = -range; i <= range; i++) {
    S32 x = centre.x + i;
    x = x < 0 ? 0 : (x > hi ? hi : x);
    for (S32 j = -range; j <= range; j++) {
      S32 z = centre.y + j;
      z = z < 0 ? 0 : (z > hi ? hi : z);
      if (!maskBit(mPattern[channel], U32(z) * U32(mWidth) + U32(x)))
        continue;
      const F32 dx = in.x - F32(x), dz = in.z - F32(z);
      const F32 d = dx * dx + dz * dz;
      // The strict comparison keeps the first texel found when two are equally near, which favours
      // the smaller x, then the smaller z.
      if (d < best) {
        best = d;
        // The point is moved only until it is within one texel of the match: with in.x at 10.3 and
        // a match at 14 it becomes 13, while a point already that near keeps its exact place.
        out.x = mClampF(in.x, F32(x - 1), F32(x + 1));
        out.z = mClampF(in.z, F32(z - 1), F32(z + 1));
        found = true;
      }
    }
  }
  return found;
}

// ---- texel space -------------------------------------------------------------------------------------

bool Projection::texelMatrix(const Point3F& lightPos, const Point3F& scale, MatrixF* out) const {
  // Written as a negated test so that a NaN radius is refused along with zero and negative ones;
  // out is then left unwritten.
  if (!(mRadius > 0.0f))
    return false;
  *out = mWorldToLight;
  toTexels(lightPos, scale, out);
  return true;
}

void Projection::toTexels(const Point3F& lightPos, const Point3F& scale, MatrixF* m) const {
  // Texels per world unit: a side of 128 and a radius of 4 give 16, so a point 2 units from the
  // light along the light frame's x lands in column 2 * 16 + 64 = 96.
  const F32 s = F32(mWidth) / (2.0f * mRadius);
  m->scale(Point3F(scale.x * s, scale.y * s, scale.z * s));
  Point3F light;
  // The light is taken into the same frame as the matrix's translation, so subtracting it puts the
  // light at (64, 0, 64) for a side of 128.
  mWorldToLight.mulP(lightPos, &light);
  const Point3F t = m->getPosition();
  const F32 half = F32(mWidth / 2);  // W / 2 in integers
  m->setPosition(Point3F(s * (t.x - light.x) + half, s * (t.y - light.y),
                         s * (t.z - light.z) + half));
}

Point3F Projection::GetProjectedPoint(const Point3F& world, const Point3F& lightPos,
                                      const Point3F& scale) const {
  MatrixF m;
  if (!texelMatrix(lightPos, scale, &m))
    return Point3F(0, 0, 0);
  Point3F out;
  m.mulP(world, &out);
  return out;
}

Point3F Projection::GetUnprojectedPoint(const Point3F& texel, const Point3F& lightPos,
                                        const Point3F& scale) const {
  MatrixF m;
  if (!texelMatrix(lightPos, scale, &m))
    return Point3F(0, 0, 0);
  // A full inverse is needed because the matrix carries scale as well as rotation.
  m.inverse();
  Point3F out;
  m.mulP(texel, &out);
  return out;
}

// ---- lines -------------------------------------------------------------------------------------------

void Projection::drawQuad(const Point3F corners[4], U8 value, U32 mode) {
  Point2I p[4];
  for (U32 i = 0; i < 4; i++)
    p[i] = texelOf(corners[i], mWidth);
  // Emptied so the mask holds this stroke alone. Both triangles are gathered in it before the
  // paint is applied, so a texel on their shared edge gets the value once and not twice.
  setAll(mBrush, maskWords(), 0);
  lineTriangle(p[0], p[1], p[2], mWidth, mBrush.address());
  // The corners run in a zigzag, two for each end of the line, so the triangles share the edge
  // from p[1] to p[2]; corners given in ring order would not fill the quad.
  lineTriangle(p[1], p[2], p[3], mWidth, mBrush.address());
  for (U32 w = 0; w < mBrush.size() && w < mPainted.size(); w++)
    mPainted[w] |= mBrush[w];
  if (mCoverage)
    applyBitMask(opFor(mode), mBrush.address(), mCoverage->getWritableBits(), value, mWidth,
                 GBitmap::BitmapFormat(mCoverage->getFormat()));
  refresh();
}

void Projection::DrawLine(const Point3F& a, const Point3F& b, F32 halfWidth, U8 value, U32 mode) {
  Point3F d = b - a;
  d.normalize();
  // Sideways offset in the x-z plane. A line from (10, 0, 10) to (20, 0, 10) with half width 2
  // gives n = (0, 0, 2), so the strip covers z from 8 to 12.
  const Point3F n = mCross(d, Point3F(0, 1, 0)) * halfWidth;
  const Point3F corners[4] = {a + n, a - n, b + n, b - n};
  drawQuad(corners, value, mode);
}

void Projection::DrawLine(const Point3F& a, const Point3F& b, const Point3F& c, F32 halfWidth,
                          U8 value, U32 mode) {
  Point3F next = c - b;
  // Too short to have a usable direction: each component is within 0.01. Nothing is drawn and the
  // masks stay as they were.
  if (next.x * next.x <= 0.0001f && next.y * next.y <= 0.0001f && next.z * next.z <= 0.0001f)
    return;
  Point3F prev = b - a;
  // When a and b nearly coincide, as at the start of a line, the start edge takes the direction of
  // the segment itself.
  if (prev.x * prev.x <= 0.0001f && prev.y * prev.y <= 0.0001f && prev.z * prev.z <= 0.0001f)
    prev = next;
  prev.normalize();
  next.normalize();
  const Point3F nb = mCross(prev, Point3F(0, 1, 0)) * halfWidth;
  const Point3F nc = mCross(next, Point3F(0, 1, 0)) * halfWidth;
  // Paints the segment from b to c only; a just sets the slant of the edge at b. That edge equals
  // the end edge of the preceding call for a to b, so consecutive segments join without a gap.
  const Point3F corners[4] = {b + nb, b - nb, c + nc, c - nc};
  drawQuad(corners, value, mode);
}

// ---- snapshots ---------------------------------------------------------------------------------------

bool Projection::TakeSnapshot() {
  if (!mCoverage)
    return false;
  // Replaces an earlier snapshot, so one is kept at a time. The painted mask is saved with it, the
  // brush mask is not.
  adopt(new GBitmap(*mCoverage), mSnapshot, mSnapTex, mOwnsSnapshot);
  mSnapPainted = mPainted;
  mSnapPainted.setSize(maskWords());
  return true;
}

bool Projection::RestoreSnapshot() {
  if (!mCoverage || !mSnapshot)
    return false;
  const U32 bytes = mCoverage->byteSize < mSnapshot->byteSize ? mCoverage->byteSize
                                                               : mSnapshot->byteSize;
  // The bytes are copied into the existing coverage image, so its texture handle and pointer stay
  // valid. This must happen before the snapshot is released.
  if (mCoverage->pBits && mSnapshot->pBits)
    memcpy(mCoverage->pBits, mSnapshot->pBits, bytes);
  mPainted = mSnapPainted;
  // A snapshot can be restored once; another call returns false until TakeSnapshot runs again.
  release(mSnapshot, mSnapTex, mOwnsSnapshot);
  mSnapPainted.clear();
  refresh();
  return true;
}

// ---- file --------------------------------------------------------------------------------------------

bool Projection::Save(const char* fileName) const {
  FileStream file;
  // The coverage is tested first, so without one the file is never opened for writing.
  if (!mCoverage || !file.open(fileName, Stream::Write, false)) {
    logOpenFailure(fileName, "writing");
    return false;
  }
  const bool ok = mCoverage->writePNG(file, false);
  file.close();
  return ok;
}

bool Projection::Load(const char* fileName, U32 mode) {
  // Cleared before anything can fail, so after a false return the old paint is gone. After a
  // successful load the painted mask is still empty, since loaded paint is not counted as a
  // stroke.
  Clear(mode);
  FileStream file;
  if (!fileName || !fileName[0] || !file.open(fileName, Stream::Read, false)) {
    logOpenFailure(fileName, "reading");
    return false;
  }
  GBitmap image;
  const bool read = image.readPNG(file);
  file.close();
  // The masks keep the coverage's size: only a PNG of the same size and format is taken.
  if (!read || !mCoverage || image.getWidth() != mCoverage->getWidth() ||
      image.getHeight() != mCoverage->getHeight() || image.getFormat() != mCoverage->getFormat())
    return false;
  // With side and format already matched, this size fits both images: 128 * 128 texels at 4 bytes
  // are 65536.
  const U32 bytes = U32(mWidth) * U32(mWidth) * mCoverage->getBytesPerPixel();
  memcpy(mCoverage->getWritableBits(), image.getBits(), bytes);
  refresh();
  return true;
}

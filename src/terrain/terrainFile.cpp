// TerrainFile (terrainFile.h): the ".ter" reader and writer, the grid map and the chunk
// deviances.
#include "terrain/terrainFile.h"

#include <math.h>
#include <string.h>

#include "console/console.h"
#include "core/stream.h"
#include "platform/fileStream.h"
#include "platform/platform.h"

using namespace Terrain;

namespace {

// One alpha byte per height sample, so an alpha map shares its index with mHeightMap and
// mBaseMaterialMap.
constexpr U32 kAlphaMapSize = BlockSquares;

// Returns a new[] copy with a terminator added after length bytes; the caller owns it and must
// release it with delete[].
char* copyText(const char* text, U32 length) {
  char* copy = new char[length + 1];
  if (length)
    memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

void logResaveRequest() {
  static const char kStars[] = " ****************************************************";
  for (U32 i = 0; i < 3; i++)
    Con::errorf("%s", kStars);
  Con::errorf(" PLEASE RESAVE THE TERRAIN FILE FOR THIS MISSION!  THANKS!");
  for (U32 i = 0; i < 3; i++)
    Con::errorf("%s", kStars);
}

// Little-endian U16 samples from raw bytes.
void unpackHeights(const U8* bytes, U16* heights) {
  // Building each value from two bytes makes the result independent of the host's byte order:
  // bytes 0x34, 0x12 give 0x1234.
  for (U32 i = 0; i < BlockSquares; i++)
    heights[i] = U16(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

// One length-prefixed name: false when the stream ends inside it.
bool readName(Stream& stream, char name[256]) {
  // The length is a single byte, at most 255, so the terminator at name[length] always fits in the
  // 256-byte buffer. A zero length is a valid empty name, not a failure.
  U8 length = 0;
  if (!stream.readFully(1, &length))
    return false;
  name[length] = 0;
  return length == 0 || stream.readFully(length, name);
}

// Reads a U32 length and that many characters into a new terminated string. On success *out
// receives it without freeing any earlier value, and the caller owns it; on failure *out is left
// untouched.
bool readScript(Stream& stream, char** out) {
  U32 length = 0;
  if (!stream.read(&length) || stream.getStatus() == Stream::IOError)
    return false;
  const U32 size = stream.getStreamSize();
  const U32 position = stream.getPosition();
  // Checked before allocating, so a damaged length cannot ask for more memory than the stream
  // could fill. Testing position first keeps the unsigned subtraction from wrapping.
  if (position > size || length > size - position)
    return false;
  char* text = new char[length + 1];
  if (length && !stream.readFully(length, text)) {
    delete[] text;
    return false;
  }
  text[length] = 0;
  *out = text;
  return true;
}

// The refusal of a file that ends before its layout does.
ResourceInstance* shortFile(TerrainFile* file) {
  Con::errorf("constructTerrainFile: short file");
  // Deleting also frees the alpha maps and scripts loaded so far. A null file is allowed, for a
  // stream that ends before the object exists.
  delete file;
  return nullptr;
}

}  // namespace

TerrainFile::TerrainFile() {
  memset(mHeightMap, 0, sizeof(mHeightMap));
  memset(mBaseMaterialMap, 0, sizeof(mBaseMaterialMap));
  memset(mMaterialMap, 0, sizeof(mMaterialMap));
  memset(mGridMapBase, 0, sizeof(mGridMapBase));
  memset(mChunkMap, 0, sizeof(mChunkMap));
  // The pointers must be null before loading starts, because the destructor deletes every alpha
  // map slot even when a load stops halfway.
  for (U32 i = 0; i < MaterialGroups; i++) {
    mMaterialFileName[i] = nullptr;
    mMaterialAlphaMap[i] = nullptr;
  }
  // All grid levels share one array, coarsest first. Each level begins where the previous one ends
  // and holds four times as many squares, so mGridMap[L] is only a pointer into mGridMapBase and
  // is never freed.
  GridSquare* level = mGridMapBase;
  for (S32 L = GridLevels - 1; L >= 0; L--) {
    mGridMap[L] = level;
    level += (BlockSize >> L) * (BlockSize >> L);
  }
}

// Material names are not freed here: the loader gets them from StringTable, which keeps ownership.
TerrainFile::~TerrainFile() {
  for (U32 i = 0; i < MaterialGroups; i++)
    delete[] mMaterialAlphaMap[i];
  delete[] mTextureScript;
  delete[] mHeightfieldScript;
}

// Null is stored as an empty string. The old copy is freed before the new one is made, so text
// must not point into the current script.
void TerrainFile::setTextureScript(const char* text) {
  delete[] mTextureScript;
  mTextureScript = copyText(text ? text : "", text ? U32(strlen(text)) : 0);
}

void TerrainFile::setHeightfieldScript(const char* text) {
  delete[] mHeightfieldScript;
  mHeightfieldScript = copyText(text ? text : "", text ? U32(strlen(text)) : 0);
}

// ---- Reading -----------------------------------------------------------------------------------

ResourceInstance* constructTerrainFile(Stream& stream) {
  U8 version = 0;
  if (!stream.readFully(1, &version))
    return shortFile(nullptr);
  // A newer version is refused without a message, while an older one is still loaded after the
  // resave request.
  if (version > FileVersion)
    return nullptr;
  if (version < FileVersion)
    logResaveRequest();

  TerrainFile* file = new TerrainFile;
  {
    U8* bytes = new U8[2 * BlockSquares];
    const bool ok = stream.readFully(2 * BlockSquares, bytes);
    if (ok)
      unpackHeights(bytes, file->mHeightMap);
    delete[] bytes;
    if (!ok)
      return shortFile(file);
  }
  {
    U8* bytes = new U8[BlockSquares];
    const bool ok = stream.readFully(BlockSquares, bytes);
    if (ok)
      for (U32 i = 0; i < BlockSquares; i++) {
        // Each byte packs two things: the low three bits are the base material index, 0 to 7, and
        // the Stored bits are square flags. Other bits are dropped. For example, 0x0B gives index
        // 3.
        file->mBaseMaterialMap[i] = bytes[i] & 7;
        file->mMaterialMap[i].flags = bytes[i] & SquareMaterial::Stored;
      }
    delete[] bytes;
    if (!ok)
      return shortFile(file);
  }

  // Empty names are skipped and the rest packed into the lowest slots. Names "a", "", "b" end up
  // in slots 0 and 1 with used = 2, and the alpha maps that follow are read in that same packed
  // order.
  U32 used = 0;
  for (U32 i = 0; i < MaterialGroups; i++) {
    char name[256];
    if (!readName(stream, name))
      return shortFile(file);
    if (name[0])
      file->mMaterialFileName[used++] = StringTable->insert(name, true);
  }

  // The rest of the layout is known now: refuse a file that ends before it.
  const U32 mapsNeeded = version == 1 ? 0 : used;
  // The 8 bytes are the two U32 script lengths, which only the current version has. With three
  // names that is three maps plus 8 bytes. The check comes before any map is allocated, and the
  // script texts are checked later by readScript.
  const U64 needed = U64(mapsNeeded) * kAlphaMapSize + (version == FileVersion ? 8 : 0);
  const U32 size = stream.getStreamSize();
  const U32 position = stream.getPosition();
  if (position > size || needed > size - position)
    return shortFile(file);

  // Version 1 stores no alpha maps, so they are derived from the base materials: a sample with
  // index 5 gets 255 in map 5 and stays 0 in every other map. A map is allocated only once its
  // index turns up.
  if (version == 1) {
    for (U32 i = 0; i < BlockSquares; i++) {
      const U32 slot = file->mBaseMaterialMap[i];
      if (!file->mMaterialAlphaMap[slot]) {
        file->mMaterialAlphaMap[slot] = new U8[kAlphaMapSize];
        memset(file->mMaterialAlphaMap[slot], 0, kAlphaMapSize);
      }
      file->mMaterialAlphaMap[slot][i] = 255;
    }
  } else {
    for (U32 k = 0; k < used; k++) {
      file->mMaterialAlphaMap[k] = new U8[kAlphaMapSize];
      if (!stream.readFully(kAlphaMapSize, file->mMaterialAlphaMap[k]))
        return shortFile(file);
    }
  }

  if (version == FileVersion) {
    if (!readScript(stream, &file->mTextureScript) ||
        !readScript(stream, &file->mHeightfieldScript))
      return shortFile(file);
  }
  // Must come last, since it reads the heights, square flags and alpha maps filled in above.
  file->buildGridMap();
  return file;
}

void registerTerrainResourceConstructor() {
  // ResourceManager is used without a null test, so it must exist before this call.
  ResourceManager->registerExtension(".ter", constructTerrainFile);
}

// ---- Writing -----------------------------------------------------------------------------------

bool TerrainFile::write(Stream& stream) {
  // Always writes the current version, in the order constructTerrainFile reads: heights, material
  // bytes, all names, alpha maps, two scripts. Individual writes are not tested; the stream status
  // at the end decides the result.
  stream.write(U8(FileVersion));
  {
    U8* bytes = new U8[2 * BlockSquares];
    for (U32 i = 0; i < BlockSquares; i++) {
      bytes[2 * i] = U8(mHeightMap[i] & 0xFF);
      bytes[2 * i + 1] = U8(mHeightMap[i] >> 8);
    }
    stream.write(2 * BlockSquares, bytes);
    delete[] bytes;
  }
  {
    U8* bytes = new U8[BlockSquares];
    for (U32 i = 0; i < BlockSquares; i++)
      bytes[i] = U8((mBaseMaterialMap[i] & 7) | (mMaterialMap[i].flags & SquareMaterial::Stored));
    stream.write(BlockSquares, bytes);
    delete[] bytes;
  }
  for (U32 k = 0; k < MaterialGroups; k++) {
    if (mMaterialFileName[k] && mMaterialFileName[k][0]) {
      // A name whose alpha map is missing or all zero is cleared in the object itself, not just
      // left out of the output, so writing can change the terrain in memory. It also ensures that
      // every name still set has a map for the loop further down.
      bool any = false;
      if (const U8* map = mMaterialAlphaMap[k])
        for (U32 i = 0; i < kAlphaMapSize && !any; i++)
          any = map[i] != 0;
      if (!any)
        mMaterialFileName[k] = nullptr;
    }
    const char* name = mMaterialFileName[k] ? mMaterialFileName[k] : "";
    // The length goes out as one byte, so a longer name is cut to its first 255 characters.
    U32 length = U32(strlen(name));
    if (length > 255)
      length = 255;
    stream.write(U8(length));
    if (length)
      stream.write(length, name);
  }
  // Uses the same test as the name loop, so the number of maps matches the number of non-empty
  // names the reader counts.
  for (U32 k = 0; k < MaterialGroups; k++)
    if (mMaterialFileName[k] && mMaterialFileName[k][0])
      stream.write(kAlphaMapSize, mMaterialAlphaMap[k]);
  const char* scripts[2] = {mTextureScript, mHeightfieldScript};
  for (const char* text : scripts) {
    // A null script is written as length 0 and is read back as an empty string.
    const U32 length = text ? U32(strlen(text)) : 0;
    stream.write(length);
    if (length)
      stream.write(length, text);
  }
  return stream.getStatus() == Stream::Ok;
}

bool TerrainFile::save(const char* fileName) {
  // Returns false when there is no ResourceManager or the file cannot be opened; otherwise the
  // result is the stream status after writing.
  FileStream stream;
  if (!ResourceManager || !ResourceManager->openFileForWrite(stream, fileName))
    return false;
  write(stream);
  const bool ok = stream.getStatus() == Stream::Ok;
  stream.close();
  return ok;
}

// Fills the block with round hills of radius 64, repeating every 128 samples, and resets materials
// and square flags. Alpha maps are left alone, so write drops any name given here whose map is
// missing or blank.
void TerrainFile::makeTestHills(U32 nameCount, const StringTableEntry* names) {
  for (S32 y = 0; y < S32(BlockSize); y++)
    for (S32 x = 0; x < S32(BlockSize); x++) {
      const F64 dx = 64 - (x % 128);
      const F64 dy = 64 - (y % 128);
      F64 r = sqrt(dx * dx + dy * dy) / 64.0;
      if (r > 1.0)
        r = 1.0;
      // Squaring h gives a sharp peak that flattens toward the rim. At x = 64, y = 64 the height
      // is 20000; at x = 32, y = 64, r is 0.5 and the height 5000; from r = 1 outward it is 0.
      const F64 h = 1.0 - r;
      mHeightMap[x + (y << BlockShift)] = U16(S32(20000.0 * h * h));
    }
  memset(mBaseMaterialMap, 0, sizeof(mBaseMaterialMap));
  memset(mMaterialMap, 0, sizeof(mMaterialMap));
  for (U32 i = 0; i < MaterialGroups; i++)
    mMaterialFileName[i] = i < nameCount ? names[i] : nullptr;
  buildGridMap();
}

// ---- Deviances and the grid map ----------------------------------------------------------------

void TerrainFile::heightDevLine(U32 x1, U32 y1, U32 x2, U32 y2, U32 xm, U32 ym,
                                U32* deviance) const {
  // Measures how far the height at the midpoint lies from the average of the two ends, and raises
  // *deviance if this is larger. Ends 100 and 201 with a middle of 140 give 150 - 140 = 10. The
  // value never goes down, so callers can chain calls to collect a maximum.
  const S32 a = getHeight(x1, y1);
  const S32 b = getHeight(x2, y2);
  const S32 m = getHeight(xm, ym);
  S32 d = (a + b) / 2 - m;
  if (d < 0)
    d = -d;
  if (U32(d) > *deviance)
    *deviance = U32(d);
}

// Vertical distance from the point to the plane, found by solving the plane equation for z, so
// plane.z must not be zero for a meaningful result. Fractions are cut off.
U32 TerrainFile::calcDev(const PlaneF& plane, const Point3F& point) {
  const F32 height = -(plane.x * point.x + plane.y * point.y + plane.d) / plane.z;
  const F32 dev = fabsf(height - point.z);
  // Written as a negated comparison so that NaN also takes this branch, keeping it away from the
  // integer conversion.
  if (!(dev <= 65535.0f))
    return 65535;
  return U32(dev);
}

// Records three error values for a chunk of 5 by 5 points. dev is never reset between them, so
// deviance[0] <= deviance[1] <= deviance[2]. Each is a difference of two 16-bit heights and
// therefore fits in U16.
void TerrainFile::buildChunkDeviance(S32 cx, S32 cy) {
  GridChunk& chunk = mChunkMap[U32(cx) + U32(cy) * ChunkDown];
  const U32 x0 = U32(cx) * ChunkSquareWidth;
  const U32 y0 = U32(cy) * ChunkSquareWidth;
  // Offsets (i, j) from the chunk's first point; getHeight wraps.
  auto line = [&](U32 i1, U32 j1, U32 i2, U32 j2, U32 im, U32 jm, U32* dev) {
    heightDevLine(x0 + i1, y0 + j1, x0 + i2, y0 + j2, x0 + im, y0 + jm, dev);
  };
  // First value: the error of leaving out the odd points along rows and columns 0, 2 and 4, each
  // compared with its neighbours one step away.
  U32 dev = 0;
  for (U32 j = 0; j <= 4; j += 2) {
    line(0, j, 2, j, 1, j, &dev);
    line(2, j, 4, j, 3, j, &dev);
  }
  for (U32 i = 0; i <= 4; i += 2) {
    line(i, 0, i, 2, i, 1, &dev);
    line(i, 2, i, 4, i, 3, &dev);
  }
  chunk.deviance[0] = U16(dev);
  // Second value: adds the centres of the four 2 by 2 cells. Each centre is tested against both
  // diagonals, so the bound holds whichever way the cell is split.
  line(0, 0, 2, 2, 1, 1, &dev);
  line(0, 2, 2, 0, 1, 1, &dev);
  line(2, 0, 4, 2, 3, 1, &dev);
  line(4, 0, 2, 2, 3, 1, &dev);
  line(0, 2, 2, 4, 1, 3, &dev);
  line(0, 4, 2, 2, 1, 3, &dev);
  line(2, 2, 4, 4, 3, 3, &dev);
  line(4, 2, 2, 4, 3, 3, &dev);
  chunk.deviance[1] = U16(dev);
  // Third value: adds the middle of each outer edge, as if the edge ran straight across all four
  // squares.
  line(0, 0, 4, 0, 2, 0, &dev);
  line(0, 4, 4, 4, 2, 4, &dev);
  line(0, 0, 0, 4, 0, 2, &dev);
  line(4, 0, 4, 4, 4, 2, &dev);
  chunk.deviance[2] = U16(dev);
  // One bit per square, row by row: the square at dx = 2, dy = 1 sets bit 4 * 1 + 2 = 6.
  chunk.emptyFlags = 0;
  for (U32 dy = 0; dy < 4; dy++)
    for (U32 dx = 0; dx < 4; dx++)
      if (mMaterialMap[wrapIndex(S32(x0 + dx), S32(y0 + dy))].flags & SquareMaterial::Empty)
        chunk.emptyFlags |= U16(1u << (4 * dy + dx));
}

// Rebuilds all chunk and grid data from the heights, square flags and alpha maps. Call it again
// after changing any of these, as nothing here updates a part of the result.
void TerrainFile::buildGridMap() {
  for (S32 cy = 0; cy < S32(ChunkDown); cy++)
    for (S32 cx = 0; cx < S32(ChunkDown); cx++)
      buildChunkDeviance(cx, cy);

  // Runs from coarse to fine because a square's split choice reads the Split flag of its parent
  // one level up.
  for (S32 L = GridLevels - 1; L >= 0; L--) {
    const U32 s = 1u << L;
    const U32 n = BlockSize >> L;
    const F32 fs = F32(s);
    for (U32 i = 0; i < n; i++)
      for (U32 j = 0; j < n; j++) {
        const S32 x = S32(i * s), y = S32(j * s);
        const Point3F p0(0, 0, getHeight(x, y));
        const Point3F p1(0, fs, getHeight(x, y + s));
        const Point3F p2(fs, fs, getHeight(x + s, y + s));
        const Point3F p3(fs, 0, getHeight(x + s, y));
        // The four corners can be joined into two triangles in two ways. Planes A and B share the
        // diagonal from p0 to p2, planes C and D the one from p1 to p3.
        const PlaneF planeA(p0, p1, p2), planeB(p0, p2, p3);
        const PlaneF planeC(p0, p1, p3), planeD(p1, p2, p3);
        U16 minHeight = 0xFFFF, maxHeight = 0;
        U32 devSplit = 0, devOther = 0;
        bool allEmpty = true, anyEmpty = false;
        // Covers s + 1 points per side, so the far edges shared with the neighbouring squares
        // count toward the height range and the errors.
        for (U32 k = 0; k <= s; k++)
          for (U32 l = 0; l <= s; l++) {
            const U16 h = getHeight(x + k, y + l);
            if (h < minHeight)
              minHeight = h;
            if (h > maxHeight)
              maxHeight = h;
            const Point3F point{F32(k), F32(l), F32(h)};
            U32 d;
            // Picks the triangle above the point: k < l lies on the p1 side of the diagonal, k > l
            // on the p3 side. A point on the diagonal belongs to both, so the larger error is
            // kept.
            if (k < l)
              d = calcDev(planeA, point);
            else if (k > l)
              d = calcDev(planeB, point);
            else
              d = getMax(calcDev(planeA, point), calcDev(planeB, point));
            devSplit = getMax(devSplit, d);
            // The same choice for the other diagonal, where k + l = s is the dividing line. With s
            // = 4, point (1, 2) falls on plane C and (3, 2) on plane D.
            if (k + l < s)
              d = calcDev(planeC, point);
            else if (k + l > s)
              d = calcDev(planeD, point);
            else
              d = getMax(calcDev(planeC, point), calcDev(planeD, point));
            devOther = getMax(devOther, d);
            // Flags belong to squares, not points, so the last row and column are skipped: s = 4
            // visits 25 points but only 16 squares.
            if (k < s && l < s) {
              const bool empty =
                  (mMaterialMap[wrapIndex(x + S32(k), y + S32(l))].flags & SquareMaterial::Empty) != 0;
              allEmpty = allEmpty && empty;
              anyEmpty = anyEmpty || empty;
            }
          }
        GridSquare& square = mGridMap[L][i + (j << (BlockShift - L))];
        square.minHeight = minHeight;
        square.maxHeight = maxHeight;
        U16 flags = 0;
        if (allEmpty)
          flags |= GridSquare::Empty;
        if (anyEmpty)
          flags |= GridSquare::HasEmpty;
        // True when i and j are both even or both odd, which gives alternating diagonals. The
        // finest level always uses this pattern.
        const bool checker = (i & 1) == (j & 1);
        bool split;
        if (L == 0) {
          split = checker;
        } else {
          bool parentSplit = false;
          if (L < S32(GridLevels) - 1)
            parentSplit = (mGridMap[L + 1][(i >> 1) + ((j >> 1) << (BlockShift - L - 1))].flags &
                           GridSquare::Split) != 0;
          // On levels 1 to 3 the pattern is kept only when it agrees with the parent's split.
          // Otherwise the diagonal with the smaller worst error wins, and a tie leaves Split
          // unset.
          if (L <= 3 && checker == parentSplit)
            split = checker;
          else
            split = devSplit < devOther;
        }
        if (split)
          flags |= GridSquare::Split;
        // Assigns rather than adds, which clears material bits from an earlier build. The material
        // pass must therefore follow this loop.
        square.flags = flags;
      }
  }

  for (U32 m = 0; m < MaterialGroups; m++) {
    const U8* map = mMaterialAlphaMap[m];
    if (!map)
      continue;
    const U16 bit = U16(1u << (GridSquare::MaterialShift + m));
    for (S32 y = 0; y < S32(BlockSize); y++)
      for (S32 x = 0; x < S32(BlockSize); x++) {
        // A square uses the samples at its four corners, wrapping at the block edge, and gets the
        // material's bit if any of them is nonzero. The sum is U32, so four values of 255 cannot
        // overflow to zero.
        const U32 sum = U32(map[wrapIndex(x, y)]) + map[wrapIndex(x + 1, y)] +
                        map[wrapIndex(x, y + 1)] + map[wrapIndex(x + 1, y + 1)];
        if (sum)
          mGridMap[0][wrapIndex(x, y)].flags |= bit;
      }
  }
  // Each level 1 square takes the combined material bits of its four level 0 children. Coarser
  // levels receive no material bits here.
  for (U32 j = 0; j < BlockSize / 2; j++)
    for (U32 i = 0; i < BlockSize / 2; i++) {
      GridSquare& parent = mGridMap[1][i + (j << (BlockShift - 1))];
      for (U32 c = 0; c < 4; c++) {
        // c counts through the children: bit 0 selects the column and bit 1 the row, so c = 2
        // under parent (3, 5) is child (6, 11).
        const U32 cx = 2 * i + (c & 1), cy = 2 * j + (c >> 1);
        parent.flags |= mGridMap[0][cx + (cy << BlockShift)].flags & GridSquare::MaterialMask;
      }
    }
}

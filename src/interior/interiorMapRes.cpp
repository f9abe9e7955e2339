// Brush map files: the tokenizer-driven reader (map, entities, brushes, plane lines and their
// texture axes) and the Valve 220 writer. See interiorMapRes.h for the text form.
#include "interior/interiorMapRes.h"

#include <math.h>
#include <string.h>

#include "collision/convexBrush.h"
#include "core/stream.h"
#include "core/tokenizer.h"
#include "math/mMatrix.h"
#include "platform/consoleLink.h"
#include "platform/fileStream.h"
#include "platform/platform.h"

namespace {

const char* const kQuake3Message =
    "The latest Quake 3 format is incompatible with this version of mapvelt. Please use an older "
    "format.";
const char* const kBadPointsMessage =
    "This brush was exported improperly with badly formed plane points. Please validate the "
    "brushes in your modelling tool before export.";

// Default worldspawn keys, in order: what the reader adds to a file without a worldspawn and
// what the writer writes for a resource without one (the same "geometry_scale" in both, so that
// writing and reading back keeps the scale).
const char* const kDefaultWorldSpawn[][2] = {
    {"classname", "worldspawn"},       {"detail_number", "0"},
    {"min_pixels", "250"},             {"geometry_scale", "1.0"},
    {"light_geometry_scale", "32.0"},  {"ambient_color", "0 0 0"},
    {"emergency_ambient_color", "0 0 0"}, {"mapversion", "220"},
};

// Brush type of an entity class; -1 for classes whose brushes are not kept.
S32 brushTypeOf(const char* classname) {
  static const char* const kClasses[] = {"worldspawn", "detail", "collision", "portal",
                                         "trigger"};
  for (U32 i = 0; i < sizeof(kClasses) / sizeof(kClasses[0]); i++)
    if (dStricmp(classname, kClasses[i]) == 0)
      return S32(i);
  return -1;
}

bool isWorldSpawnEntity(const InteriorMapResource::Entity* e) {
  return dStricmp(e->classname, "worldspawn") == 0;
}

// Texture axes of the face orientations: normal, X axis, Y axis.
const Point3F kBaseAxis[18] = {
    {0, 0, 1},  {1, 0, 0}, {0, -1, 0},  // floor
    {0, 0, -1}, {1, 0, 0}, {0, -1, 0},  // ceiling
    {1, 0, 0},  {0, 1, 0}, {0, 0, -1},  // west wall
    {-1, 0, 0}, {0, 1, 0}, {0, 0, -1},  // east wall
    {0, 1, 0},  {1, 0, 0}, {0, 0, -1},  // south wall
    {0, -1, 0}, {1, 0, 0}, {0, 0, -1},  // north wall
};

// The row with the largest dot product; ties keep the earlier row.
void textureAxisFromPlane(const Point3F& n, Point3F* xv, Point3F* yv) {
  U32 best = 0;
  F32 bestDot = 0.0f;
  for (U32 i = 0; i < 6; i++) {
    const F32 dot = mDot(n, kBaseAxis[i * 3]);
    if (dot > bestDot) {
      bestDot = dot;
      best = i;
    }
  }
  *xv = kBaseAxis[best * 3 + 1];
  *yv = kBaseAxis[best * 3 + 2];
}

void writeMapText(Stream& stream, const char* text) { stream.write(U32(strlen(text)), text); }

}  // namespace

// ---- the parser --------------------------------------------------------------------------------

// One pass over the tokens of a whole file. Every reading step stops at the end of the text, so
// no input loops; `failed` ends parsing at the next check.
class InteriorMapResource::Parser {
public:
  explicit Parser(InteriorMapResource& res) : mRes(res) {}

  Tokenizer tok;
  bool failed = false;

  bool parseMap();

private:
  InteriorMapResource& mRes;

  // The next token (crossing line ends when asked). False at the end of the text or of the line,
  // and on a refused token (too long, an unclosed quote), which also sets `failed`. The last
  // token of a text without a final line end is a token like any other.
  bool next(bool crossLine);
  const char* token() const { return tok.getToken(); }
  bool startsWith(char c) const { return tok.getToken()[0] == c; }
  U32 line() const { return tok.getCurrentLine(); }
  F32 number(bool crossLine) { return next(crossLine) ? dAtof(token()) : 0.0f; }

  bool parseEntity();
  // From a "{" to its matching "}" (or the end of the text); true at the "}".
  bool parsePatch();
  bool parseBrush(U32 type);
  bool parsePlane(ConvexBrush* brush);
  // Point "( x y z )" with the current token at its "(" (read here when `read` is set).
  Point3F readPoint(bool read);
  F32 readScale(F32 value);
  void parseValve220TexGens(PlaneF texGens[2], F32 scale[2]);
  void parseQuakeTexGens(const Point3F& normal, PlaneF texGens[2], F32 scale[2]);
  void parseQuakeNew();
  // A quote opened in the text just scanned and not closed on its line.
  bool scannedOpenQuote() const;
};

bool InteriorMapResource::Parser::scannedOpenQuote() const {
  // The scan stops at the line end of an unclosed quote: an odd count of quotes outside comments.
  U32 quotes = 0;
  for (U32 i = tok.startPos; i < tok.currPos && i < tok.bufferSize; i++) {
    const char c = tok.fileBuffer[i];
    if (c == '"') {
      quotes++;
    } else if (c == '/' && (quotes & 1) == 0 && i + 1 < tok.bufferSize &&
               tok.fileBuffer[i + 1] == '/') {
      while (i + 1 < tok.currPos && tok.fileBuffer[i + 1] != '\r' && tok.fileBuffer[i + 1] != '\n')
        i++;
    }
  }
  return (quotes & 1) != 0;
}

bool InteriorMapResource::Parser::next(bool crossLine) {
  if (failed)
    return false;
  tok.advanceToken(crossLine);
  const size_t len = strlen(tok.getToken());
  if (len == 0) {
    // An empty token also comes from "" (an empty value): only an open quote is an error, and
    // the tokenizer has said so.
    if (scannedOpenQuote())
      failed = true;
    return false;
  }
  // The tokenizer cuts what does not fit its buffer: a token that fills it may have lost its
  // tail, so it is not read as a name or a number.
  if (len >= Tokenizer::MaxStringLength - 1) {
    Con::errorf("InteriorMapResource: token too long on line %d", S32(line()));
    failed = true;
    return false;
  }
  return true;
}

bool InteriorMapResource::Parser::parseMap() {
  bool more = next(true);
  while (more && !failed) {
    while (more && !startsWith('{'))
      more = next(true);
    if (!more)
      break;
    const bool entityRead = parseEntity();
    if (mRes.mMapType == Quake3) {
      Con::errorf("%s", kQuake3Message);
      failed = true;
      break;
    }
    if (!entityRead) {
      failed = true;
      break;
    }
    // parseEntity ends on the entity's "}".
    more = next(true);
  }

  if (mRes.mWorldSpawn == nullptr) {
    Entity* e = new Entity;
    for (const auto& kv : kDefaultWorldSpawn)
      e->properties.push_back({StringTable->insert(kv[0], true), StringTable->insert(kv[1], true)});
    e->classname = e->properties[0].value;
    mRes.mEntities.push_back(e);
  }
  return !failed;
}

bool InteriorMapResource::Parser::parseEntity() {
  if (!startsWith('{')) {
    Con::errorf("InteriorMapResource::parseEntity() not at the beginning of an entity - token is "
                "%s line %d",
                token(), S32(line()));
    return false;
  }
  Entity* entity = new Entity;
  mRes.mEntities.push_back(entity);

  U32 depth = 1;
  while (depth > 0) {
    if (!next(true))
      break;
    if (startsWith('{')) {
      depth++;
    } else if (startsWith('}')) {
      depth--;
      continue;
    }
    if (depth == 1) {
      const StringTableEntry key = StringTable->insert(token(), true);
      next(false);
      const StringTableEntry value = StringTable->insert(token(), true);
      entity->properties.push_back({key, value});
      if (dStricmp(key, "classname") == 0)
        entity->classname = value;
      continue;
    }

    // A sub-block: its first token tells a patch from a brush. The tokenizer is set back to the
    // "{" afterwards, line count included.
    const U32 savedPos = tok.currPos, savedLine = tok.currLine, savedPrev = tok.prevPos,
              savedStart = tok.startPos;
    bool patch = false;
    if (next(true)) {
      if (dStricmp(token(), "patchDef2") == 0)
        patch = true;
      else if (dStricmp(token(), "brushDef") != 0 && !startsWith('('))
        Con::errorf("InteriorMapResource::parseEntity() unknown brush entity - token is %s line %d",
                    token(), S32(line()));
    }
    if (failed)
      return false;
    tok.currPos = savedPos;
    tok.currLine = savedLine;
    tok.prevPos = savedPrev;
    tok.startPos = savedStart;
    dStrcpy(tok.curToken, "{");

    bool closed;
    const S32 type = brushTypeOf(entity->classname);
    if (patch) {
      closed = parsePatch();
    } else if (type < 0) {
      Con::errorf("InteriorMapResource::parseEntity() unknown entity %s with brushes",
                  entity->classname);
      closed = parsePatch();
    } else {
      closed = parseBrush(U32(type));
      if (mRes.mMapType == Quake3 || failed)
        return false;
    }
    if (failed)
      return false;
    if (closed) {
      depth--;
    } else {
      Con::errorf("InteriorMapResource::parseEntity() failure to parse to the end of a subobject");
      Con::errorf("InteriorMapResource::parseEntity() entity is %s token is %s line %d",
                  entity->classname, token(), S32(line()));
    }
  }

  if (isWorldSpawnEntity(entity)) {
    mRes.mWorldSpawn = entity;
    if (const char* scale = entity->getValue("geometry_scale"))
      mRes.mGeometryScale = dAtof(scale);
  }
  // Also an entity whose text ended before its "}": a cut-off file is not taken as whole.
  if (failed || depth > 0 || !startsWith('}')) {
    if (!failed)
      Con::errorf("InteriorMapResource::parseEntity() not at the end of an entity - token is %s "
                  "line %d",
                  token(), S32(line()));
    return false;
  }
  return true;
}

bool InteriorMapResource::Parser::parsePatch() {
  U32 depth = 1;
  while (depth > 0 && next(true)) {
    if (startsWith('{'))
      depth++;
    else if (startsWith('}'))
      depth--;
  }
  return depth == 0;
}

bool InteriorMapResource::Parser::parseBrush(U32 type) {
  ConvexBrush* brush = new ConvexBrush;
  brush->mType = type;
  brush->mOwnerId = S32(mRes.mEntities.size()) - 1;
  mRes.mBrushes.push_back(brush);

  U32 depth = 1;
  while (depth > 0 && next(true)) {
    if (startsWith('{')) {
      depth++;
    } else if (startsWith('}')) {
      depth--;
    } else if (startsWith('(')) {
      if (!parsePlane(brush))
        return false;
    }
  }
  return depth == 0;
}

Point3F InteriorMapResource::Parser::readPoint(bool read) {
  if (read)
    next(true);
  Point3F p;
  p.x = number(false);
  p.y = number(false);
  p.z = number(false);
  next(false);  // ")"
  return p;
}

F32 InteriorMapResource::Parser::readScale(F32 value) {
  if (value != 0.0f)
    return value;
  // The texture axes are divided by the scale.
  Con::warnf("InteriorMapResource: texture scale 0 on line %d taken as 1", S32(line()));
  return 1.0f;
}

void InteriorMapResource::Parser::parseValve220TexGens(PlaneF texGens[2], F32 scale[2]) {
  // The current token is the first "[".
  for (U32 i = 0; i < 2; i++) {
    if (i == 1) {
      next(false);  // "]"
      next(false);  // "["
    }
    texGens[i].x = number(false);
    texGens[i].y = number(false);
    texGens[i].z = number(false);
    texGens[i].d = number(false);
  }
  next(false);     // "]"
  number(false);  // rotation: the axes carry it
  scale[0] = number(false);
  scale[1] = number(false);
  scale[0] = readScale(scale[0]);
  scale[1] = readScale(scale[1]);
  texGens[0].Point3F::operator/=(scale[0]);
  texGens[1].Point3F::operator/=(scale[1]);
}

void InteriorMapResource::Parser::parseQuakeTexGens(const Point3F& normal, PlaneF texGens[2],
                                                    F32 scale[2]) {
  // The current token is the shift in x.
  const F32 shiftX = dAtof(token());
  const F32 shiftY = number(false);
  const F32 rotation = number(false);
  scale[0] = readScale(number(false));
  scale[1] = readScale(number(false));
  quakeTextureVecs(normal, shiftX, shiftY, rotation, scale[0], scale[1], &texGens[0],
                   &texGens[1]);
}

void InteriorMapResource::Parser::parseQuakeNew() {
  // Twelve tokens of the texture matrix (the current one is its first "("), the texture name and
  // three numbers. The file is refused; the name is still listed.
  for (U32 i = 0; i < 12; i++)
    next(false);
  if (next(false))
    mRes.addTexture(token());
  for (U32 i = 0; i < 3; i++)
    next(false);
}

bool InteriorMapResource::Parser::parsePlane(ConvexBrush* brush) {
  const Point3F p1 = readPoint(false);
  const Point3F p2 = readPoint(true);
  const Point3F p3 = readPoint(true);

  PlaneF plane;
  if (!validatePlane(p1, p2, p3)) {
    brush->mStatus = BadPlanePoints;
    brush->mDebugInfo = StringTable->insert(kBadPointsMessage, true);
    plane = PlaneF(1, 0, 0, -p2.x);
  } else {
    Point3F n = mCross(p1 - p2, p3 - p2);
    n.normalize();
    plane = PlaneF(n.x, n.y, n.z, -mDot(n, p2));
  }

  next(false);
  if (mRes.mMapType == Undecided && startsWith('('))
    mRes.mMapType = Quake3;
  if (mRes.mMapType == Quake3) {
    parseQuakeNew();
    return false;
  }
  const U32 texture = mRes.addTexture(token());

  next(false);
  if (mRes.mMapType == Undecided)
    mRes.mMapType = startsWith('[') ? Valve220 : Quake;

  PlaneF texGens[2];
  F32 scale[2];
  if (mRes.mMapType == Valve220)
    parseValve220TexGens(texGens, scale);
  else
    parseQuakeTexGens(plane, texGens, scale);
  brush->addFace(plane, texGens, scale, texture);
  return !failed;
}

// ---- the resource ------------------------------------------------------------------------------

InteriorMapResource::Entity::Entity() : classname(StringTable->insert("unknown", true)) {}

StringTableEntry InteriorMapResource::Entity::getValue(const char* key) const {
  for (U32 i = 0; i < properties.size(); i++)
    if (dStricmp(properties[i].key, key) == 0)
      return properties[i].value;
  return nullptr;
}

InteriorMapResource::~InteriorMapResource() {
  for (U32 i = 0; i < mEntities.size(); i++)
    delete mEntities[i];
  for (U32 i = 0; i < mBrushes.size(); i++)
    delete mBrushes[i];
}

bool InteriorMapResource::validatePlane(const Point3F& p1, const Point3F& p2, const Point3F& p3) {
  const Point3F n = mCross(p1 - p2, p3 - p2);
  return n.x != 0.0f || n.y != 0.0f || n.z != 0.0f;
}

const char* InteriorMapResource::getTextureName(U32 index) const {
  if (index >= mMaterials.size()) {
    Con::warnf("InteriorMapResource::getTextureName(): texture index is outside of range");
    return "error";
  }
  return mMaterials[index];
}

S32 InteriorMapResource::getTextureIndex(const char* name) const {
  for (U32 i = 0; i < mMaterials.size(); i++)
    if (dStricmp(mMaterials[i], name) == 0)
      return S32(i);
  return -1;
}

U32 InteriorMapResource::addTexture(const char* name) {
  const S32 found = getTextureIndex(name);
  if (found >= 0)
    return U32(found);
  mMaterials.push_back(StringTable->insert(name, true));
  return mMaterials.size() - 1;
}

void InteriorMapResource::quakeTextureVecs(const Point3F& n, F32 shiftX, F32 shiftY,
                                           F32 rotation, F32 scaleX, F32 scaleY, PlaneF* s,
                                           PlaneF* t) {
  Point3F vecs[2];
  textureAxisFromPlane(n, &vecs[0], &vecs[1]);
  const F32 angle = rotation / 180.0f * 3.1415927f;
  const F32 sinv = sinf(angle), cosv = cosf(angle);

  auto firstNonZero = [](const Point3F& v) { return v.x != 0.0f ? 0 : (v.y != 0.0f ? 1 : 2); };
  const S32 sv = firstNonZero(vecs[0]), tv = firstNonZero(vecs[1]);
  for (Point3F& v : vecs) {
    F32* c = &v.x;
    const F32 ns = cosv * c[sv] - sinv * c[tv];
    const F32 nt = sinv * c[sv] + cosv * c[tv];
    c[sv] = ns;
    c[tv] = nt;
  }
  *s = PlaneF(vecs[0].x / scaleX, vecs[0].y / scaleX, vecs[0].z / scaleX, shiftX);
  *t = PlaneF(vecs[1].x / scaleY, vecs[1].y / scaleY, vecs[1].z / scaleY, shiftY);
}

bool InteriorMapResource::read(Stream& stream) {
  Parser parser(*this);
  if (!parser.tok.openFile(&stream))
    return false;
  // A refused file is not processed: its brushes may be cut short, and it says so once.
  if (!parser.parseMap())
    return false;
  for (U32 i = 0; i < mBrushes.size(); i++) {
    mBrushes[i]->processBrush();
    mBrushes[i]->mID = getNextBrushID();
  }
  for (U32 i = 0; i < mBrushes.size(); i++)
    if (mBrushes[i]->mStatus != ConvexBrush::Good && mBrushes[i]->mDebugInfo)
      Con::errorf("%s", mBrushes[i]->mDebugInfo);
  return true;
}

bool InteriorMapResource::load(const char* path) {
  FileStream stream;
  if (!stream.open(path, Stream::Read, false)) {
    Con::errorf("Unable to open %s", path);
    return false;
  }
  const bool ok = read(stream);
  stream.close();
  return ok;
}

// ---- writing -----------------------------------------------------------------------------------

namespace {
constexpr U32 kMapLineSize = 10240;
}

void InteriorMapResource::writeBrush(Stream& stream, U32 index, char* line, U32 lineSize) const {
  const ConvexBrush* brush = mBrushes[index];
  const OptimizedPolyList& faces = brush->mFaces;
  if (faces.mPolyList.size() <= 3)
    return;
  dSprintf(line, lineSize, "\r\n   // Brush %d\r\n", S32(index));
  writeMapText(stream, line);
  writeMapText(stream, "   {\r\n");
  const F32 g = mGeometryScale;
  for (U32 f = 0; f < faces.mPolyList.size(); f++) {
    const OptimizedPolyList::Poly& poly = faces.mPolyList[f];
    if (poly.vertexCount < 3)
      continue;
    Point3F raw[3], p[3];
    for (U32 k = 0; k < 3; k++) {
      raw[k] = faces.mPoints[faces.mIndexList[poly.vertexStart + k]];
      brush->mTransform.mulP(raw[k], &p[k]);
      p[k].convolve(brush->mScale);
      p[k] *= g;
    }
    if (!validatePlane(raw[0], raw[1], raw[2]))
      continue;
    const ConvexBrush::TexInfo& info = brush->mTexInfos[f];
    Point3F u = info.texGens[0];
    Point3F v = info.texGens[1];
    u *= info.texDiv[0] * info.scale[0] / g;
    v *= info.texDiv[1] * info.scale[1] / g;
    F32 ud = info.texGens[0].d * info.texDiv[0], vd = info.texGens[1].d * info.texDiv[1];
    const F32 ul = u.len(), vl = v.len();
    if (ul != 0.0f) {
      ud /= ul;
      u /= ul;
    }
    if (vl != 0.0f) {
      vd /= vl;
      v /= vl;
    }
    const char* texture = poly.material < mMaterials.size() ? mMaterials[poly.material] : "";
    dSprintf(line, lineSize,
             "      ( %g %g %g ) ( %g %g %g ) ( %g %g %g ) %s [ %g %g %g %g ] [ %g %g %g %g ] %g "
             "%g %g\r\n",
             p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z, texture, u.x,
             u.y, u.z, ud, v.x, v.y, v.z, vd, info.rot, info.scale[0], info.scale[1]);
    writeMapText(stream, line);
  }
  writeMapText(stream, "   }\r\n");
}

bool InteriorMapResource::write(Stream& stream) const {
  char* line = new char[kMapLineSize];
  writeMapText(stream, "// Brush map written by the engine\r\n");
  writeMapText(stream, "// Valve 220 texture axes, unit length\r\n");
  writeMapText(stream, "\r\n{\r\n");

  auto writeProperty = [&](const char* key, const char* value) {
    dSprintf(line, kMapLineSize, "   \"%s\" \"%s\"\r\n", key, value);
    writeMapText(stream, line);
  };
  if (mWorldSpawn) {
    for (U32 i = 0; i < mWorldSpawn->properties.size(); i++)
      writeProperty(mWorldSpawn->properties[i].key, mWorldSpawn->properties[i].value);
  } else {
    for (const auto& kv : kDefaultWorldSpawn)
      writeProperty(kv[0], kv[1]);
  }
  for (U32 i = 0; i < mBrushes.size(); i++)
    if (mBrushes[i]->mType == Structure)
      writeBrush(stream, i, line, kMapLineSize);
  writeMapText(stream, "}\r\n");

  for (U32 e = 0; e < mEntities.size(); e++) {
    const Entity* entity = mEntities[e];
    if (isWorldSpawnEntity(entity))
      continue;
    writeMapText(stream, "{\r\n");
    for (U32 i = 0; i < entity->properties.size(); i++)
      writeProperty(entity->properties[i].key, entity->properties[i].value);
    for (U32 i = 0; i < mBrushes.size(); i++)
      if (mBrushes[i]->mOwnerId == S32(e) && mBrushes[i]->mType != Structure)
        writeBrush(stream, i, line, kMapLineSize);
    writeMapText(stream, "}\r\n");
  }
  delete[] line;
  return true;
}

ResourceInstance* constructInteriorMAP(Stream& stream) {
  InteriorMapResource* res = new InteriorMapResource;
  if (res->read(stream))
    return res;
  delete res;
  return nullptr;
}

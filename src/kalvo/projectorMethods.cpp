// The projector's script methods. `reset`, `fullReset` and `setProjection` change the server
// object and reach the client copy through the ghost update; every other method works on the
// client copy, found through the local connection pair, and answers its neutral value when there
// is none. Numbers that a text argument lacks read as 0.
#include "console/console.h"
#include "game/clientObject.h"
#include "kalvo/projector.h"

namespace {

// Turns script calls into calls on the projector: text arguments are parsed into points, numbers
// and bytes, and results go back as integers or as text in a console buffer. The small helpers do
// the parsing, the client lookup and the pattern tests, so that the colour variants differ in just
// a channel number and a brush flag. In argv the script's own arguments start at index 2, which is
// why optional ones are tested with argc > 2 and up.
constexpr U32 kResultSize = 256;

// Can return null, so callers check the result before using it.
Projector* clientOf(Projector* object) { return GetClientObject<Projector>(object); }

// The text is written into the console's return buffer because a local array would be gone by the
// time the script reads it.
const char* formatPoint(const Point3F& p) {
  char* buffer = Con::getReturnBuffer(kResultSize);
  dSprintf(buffer, kResultSize, "%g %g %g", p.x, p.y, p.z);
  return buffer;
}

// Starting from zero matters, as the scan leaves unmatched numbers untouched: "1 2" gives (1, 2,
// 0).
Point3F readPoint3(const char* text) {
  Point3F p(0, 0, 0);
  dSscanf(text, "%g %g %g", &p.x, &p.y, &p.z);
  return p;
}

// A texel text "x z" as a texel-space point (y 0).
Point3F readTexel(const char* text) {
  Point3F p(0, 0, 0);
  dSscanf(text, "%g %g", &p.x, &p.z);
  return p;
}

// Keeps the low eight bits instead of clamping: 300 becomes 44 and -1 becomes 255.
U8 low8(const char* text) { return U8(dAtoi(text) & 0xFF); }

// Projects the tool's position to a texel and tests that one texel. The projection check comes
// first, since the zero point returned without one would look like a real texel.
S32 testPosition(Projector* object, U8 channel) {
  Projector* client = clientOf(object);
  if (!client || !client->getProjection())
    return 0;
  const Point3F texel = client->GetProjectedPoint(client->GetToolPosition());
  // Clamped in float first (the pattern test clamps into the image anyway), so no conversion
  // overflows.
  const auto whole = [](F32 v) { return S32(mClampF(mFloor(v + 0.5f), -1.0e6f, 1.0e6f)); };
  const Point2I texelXZ(whole(texel.x), whole(texel.z));
  return S32(client->TestPattern(channel, texelXZ));
}

// Without an argument the coverage check is 0. The brush flag is passed through and tells the two
// families of test methods apart.
S32 testPattern(Projector* object, U8 channel, S32 argc, const char** argv, bool brush) {
  Projector* client = clientOf(object);
  const U8 check = argc > 2 ? low8(argv[2]) : 0;
  return client ? S32(client->TestPattern(channel, check, brush)) : 0;
}

}  // namespace

ConsoleMethod(Projector, reset, void, 2, 2, "") { object->Reset(); }

ConsoleMethod(Projector, fullReset, void, 2, 2, "") { object->FullReset(); }

// Takes one text of eight numbers: position, direction, radius, distance. "0 0 5 0 0 -1 2 10" puts
// the light at height 5 pointing down, with radius 2 and distance 10.
ConsoleMethod(Projector, setProjection, void, 3, 3, "") {
  F32 v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  dSscanf(argv[2], "%g %g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
          &v[7]);
  object->SetProjectionTransform(Point3F(v[0], v[1], v[2]), Point3F(v[3], v[4], v[5]), v[6], v[7]);
}

// With an argument that byte is the fill value; without one the projection fills according to the
// projector's mode.
ConsoleMethod(Projector, fill, void, 2, 3, "") {
  if (Projector* client = clientOf(object)) {
    if (argc > 2)
      client->Fill(low8(argv[2]));
    else
      client->Fill();
  }
}

ConsoleMethod(Projector, clear, void, 2, 2, "") {
  if (Projector* client = clientOf(object))
    client->Clear();
}

// Channels are numbered 0 red, 1 green, 2 blue, here and in the pattern tests below.
ConsoleMethod(Projector, fillRedPattern, void, 2, 2, "") {
  if (Projector* client = clientOf(object))
    client->FillPattern(0);
}

ConsoleMethod(Projector, fillGreenPattern, void, 2, 2, "") {
  if (Projector* client = clientOf(object))
    client->FillPattern(1);
}

ConsoleMethod(Projector, fillBluePattern, void, 2, 2, "") {
  if (Projector* client = clientOf(object))
    client->FillPattern(2);
}

ConsoleMethod(Projector, load, void, 2, 2, "") {
  if (Projector* client = clientOf(object))
    client->LoadFromFile();
}

ConsoleMethod(Projector, save, void, 2, 2, "") {
  if (Projector* client = clientOf(object))
    client->SaveToFile();
}

ConsoleMethod(Projector, takeSnapshot, void, 2, 2, "") {
  if (Projector* client = clientOf(object))
    client->TakeSnapshot();
}

ConsoleMethod(Projector, restoreSnapshot, void, 2, 2, "") {
  if (Projector* client = clientOf(object))
    client->RestoreSnapshot();
}

ConsoleMethod(Projector, disableBlend, void, 3, 3, "") {
  if (Projector* client = clientOf(object))
    client->DisableBlend(dAtob(argv[2]));
}

// Switches the client copy's enabled flag alone. The next parameter block carries the server's
// flag and overwrites it.
ConsoleMethod(Projector, disablePaint, void, 3, 3, "") {
  if (Projector* client = clientOf(object))
    client->DisablePaint(dAtob(argv[2]));
}

ConsoleMethod(Projector, getToolPosition, const char*, 2, 2, "") {
  Projector* client = clientOf(object);
  return formatPoint(client ? client->GetToolPosition() : Point3F(0, 0, 0));
}

ConsoleMethod(Projector, getToolVelocity, const char*, 2, 2, "") {
  Projector* client = clientOf(object);
  return formatPoint(client ? client->GetToolVelocity() : Point3F(0, 0, 0));
}

ConsoleMethod(Projector, getToolAcceleration, const char*, 2, 2, "") {
  Projector* client = clientOf(object);
  return formatPoint(client ? client->GetToolAcceleration() : Point3F(0, 0, 0));
}

ConsoleMethod(Projector, getFillPercentage, S32, 2, 3, "") {
  Projector* client = clientOf(object);
  // The default threshold is 255, the largest a byte can hold.
  const U8 threshold = argc > 2 ? low8(argv[2]) : 255;
  return client ? S32(client->GetFillPercentage(threshold)) : 0;
}

ConsoleMethod(Projector, getProjectedPoint, const char*, 3, 3, "") {
  Projector* client = clientOf(object);
  const Point3F texel = client ? client->GetProjectedPoint(readPoint3(argv[2])) : Point3F(0, 0, 0);
  char* buffer = Con::getReturnBuffer(kResultSize);
  // Texel space lies in x and z, so y is left out of the answer.
  dSprintf(buffer, kResultSize, "%g %g", texel.x, texel.z);
  return buffer;
}

// Answers "found x y z" with found as 1 or 0. Range defaults to 8 and factor to 1. If the client
// copy or the target object is not found, the answer is "0 0 0 0".
ConsoleMethod(Projector, snapToGreenPattern, const char*, 4, 6, "") {
  const Point3F world = readPoint3(argv[2]);
  SimObject* target = Sim::findObject(argv[3]);
  const S32 range = argc > 4 ? dAtoi(argv[4]) : 8;
  const F32 factor = argc > 5 ? dAtof(argv[5]) : 1.0f;
  Projector* client = clientOf(object);
  char* buffer = Con::getReturnBuffer(kResultSize);
  Point3F out(0, 0, 0);
  // The point is printed even when found is 0, so a script has to look at the first number before
  // using the rest.
  bool found = false;
  if (client && target)
    found = client->SnapToPattern(1, world, out, target, range, factor);
  dSprintf(buffer, kResultSize, "%d %g %g %g", found ? 1 : 0, out.x, out.y, out.z);
  return buffer;
}

// The end points are texel texts "x z", followed by half the line's width and the paint value, of
// which the low eight bits count.
ConsoleMethod(Projector, drawLine, void, 6, 6, "") {
  if (Projector* client = clientOf(object))
    client->DrawLine(readTexel(argv[2]), readTexel(argv[3]), dAtof(argv[4]), low8(argv[5]));
}

ConsoleMethod(Projector, testBrushAgainstRedPattern, S32, 2, 3, "") {
  return testPattern(object, 0, argc, argv, true);
}

ConsoleMethod(Projector, testBrushAgainstGreenPattern, S32, 2, 3, "") {
  return testPattern(object, 1, argc, argv, true);
}

ConsoleMethod(Projector, testBrushAgainstBluePattern, S32, 2, 3, "") {
  return testPattern(object, 2, argc, argv, true);
}

ConsoleMethod(Projector, testRedPattern, S32, 2, 3, "") {
  return testPattern(object, 0, argc, argv, false);
}

ConsoleMethod(Projector, testGreenPattern, S32, 2, 3, "") {
  return testPattern(object, 1, argc, argv, false);
}

ConsoleMethod(Projector, testBluePattern, S32, 2, 3, "") {
  return testPattern(object, 2, argc, argv, false);
}

// Tests where the tool is now, not its brush shape, so it takes no coverage argument.
ConsoleMethod(Projector, testPositionAgainstRedPattern, S32, 2, 2, "") {
  return testPosition(object, 0);
}

ConsoleMethod(Projector, testPositionAgainstGreenPattern, S32, 2, 2, "") {
  return testPosition(object, 1);
}

ConsoleMethod(Projector, testPositionAgainstBluePattern, S32, 2, 2, "") {
  return testPosition(object, 2);
}

// Host input back ends: the recorded input script (parser and player) and the window's mapping.
// The script format is described in hostInput.h.
#include "sdk/host/hostInput.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "sdk/host/host.h"

namespace {

// Stored in HostInputCommand::op by Parser::line and read back by recordedSample. The last three
// go with target 4 (the console), the others with the remotes 0 to 3.
enum Op : u8 {
  OpConnect,
  OpDisconnect,
  OpNunchuk,
  OpPress,
  OpRelease,
  OpPointer,
  OpPointerOff,
  OpAcc,
  OpStick,
  OpDist,
  OpPower,
  OpReset,
  OpDisc,
};

constexpr u64 kMaxFrame = 100000000;      // about 19 days of frames: keeps 4 * frame exact
constexpr size_t kMaxScriptBytes = 16u << 20;
constexpr u32 kMaxTokens = 20;
constexpr f32 kPointerReach = 4.0f;  // |x|, |y| of a "pointer" command, in screen half-widths

const struct {
  const char* name;
  u16 bit;
} kButtons[] = {
    {"A", HOST_BUTTON_A},         {"B", HOST_BUTTON_B},       {"1", HOST_BUTTON_1},
    {"2", HOST_BUTTON_2},         {"PLUS", HOST_BUTTON_PLUS}, {"MINUS", HOST_BUTTON_MINUS},
    {"HOME", HOST_BUTTON_HOME},   {"LEFT", HOST_BUTTON_LEFT}, {"RIGHT", HOST_BUTTON_RIGHT},
    {"UP", HOST_BUTTON_UP},       {"DOWN", HOST_BUTTON_DOWN}, {"Z", HOST_BUTTON_Z},
    {"C", HOST_BUTTON_C},
};

// Drive states of "disc": eject (no disc), insert (own state), wrong disc, retry, fatal.
const struct {
  // A "disc" command keeps the index into this table in its mask, and recordedSample looks the
  // state up again when it plays the command.
  const char* name;
  s32 state;
} kDisc[] = {{"eject", 4}, {"insert", HOST_DRIVE_OWN}, {"wrong", 6}, {"retry", 11}, {"fatal", -1}};

// A view into the script text, not NUL-terminated and valid only while that text is. Commands hold
// converted values and no tokens, so the text can be freed after parsing.
struct Token {
  const char* p;
  size_t n;
  bool is(const char* s) const { return strlen(s) == n && memcmp(p, s, n) == 0; }
};

bool parseUnsigned(const Token& t, u64 max, u64* out) {
  // Nine digits cannot overflow the u64 and are just enough to write kMaxFrame. Leading zeros
  // count too, so "0000000001" is refused.
  if (t.n == 0 || t.n > 9)
    return false;
  u64 v = 0;
  for (size_t i = 0; i < t.n; i++) {
    if (t.p[i] < '0' || t.p[i] > '9')
      return false;
    v = v * 10 + u64(t.p[i] - '0');
  }
  if (v > max)
    return false;
  *out = v;
  return true;
}

bool parseFloat(const Token& t, f32* out) {
  char buf[64];
  if (t.n == 0 || t.n >= sizeof(buf))
    return false;
  // strtod needs a terminated string, and the token runs straight on into the rest of the script.
  memcpy(buf, t.p, t.n);
  buf[t.n] = 0;
  char* end = nullptr;
  errno = 0;
  double v = strtod(buf, &end);
  // The end check refuses trailing text such as "1.5x". strtod accepts "inf" and "nan" without an
  // error, so isfinite has to turn them away.
  if (end != buf + t.n || errno == ERANGE || !isfinite(v) || fabs(v) > 1e6)
    return false;
  *out = f32(v);
  return true;
}

// Collects the commands in a realloc'ed array. There is no destructor: hostInputParse must either
// free cmds or hand it to the caller's script.
struct Parser {
  HostInputCommand* cmds = nullptr;
  size_t count = 0, cap = 0;
  const char* reason = nullptr;

  bool push(const HostInputCommand& c) {
    if (count == cap) {
      // Capacity goes 64, 128, 256 and so on. When realloc fails, cmds still holds the old block,
      // which hostInputParse then frees.
      size_t ncap = cap ? cap * 2 : 64;
      void* p = realloc(cmds, ncap * sizeof(HostInputCommand));
      if (!p) {
        reason = "out of memory";
        return false;
      }
      cmds = static_cast<HostInputCommand*>(p);
      cap = ncap;
    }
    cmds[count++] = c;
    return true;
  }

  bool fail(const char* why) {
    reason = why;
    return false;
  }

  // One line's tokens; `last` is the sample of the previous command.
  bool line(const Token* tok, u32 n, u64* last) {
    if (n == 0)
      return true;
    if (n < 3)
      return fail("expected FRAME TARGET COMMAND");
    // FRAME[.S]
    Token frame = tok[0], sub = {nullptr, 0};
    // Splits at the first dot: "12.3" becomes frame 12 and sample 3. In "12." sub.p is set but its
    // length is 0, so parseUnsigned refuses it; without a dot sub.p stays null and the sample is
    // 0.
    for (size_t i = 0; i < frame.n; i++)
      if (frame.p[i] == '.') {
        sub = {frame.p + i + 1, frame.n - i - 1};
        frame.n = i;
        break;
      }
    u64 f = 0, s = 0;
    if (!parseUnsigned(frame, kMaxFrame, &f))
      return fail("bad frame");
    if (sub.p && !parseUnsigned(sub, 3, &s))
      return fail("bad sample (0-3)");
    HostInputCommand c = {};
    // Four samples make a frame, so "12.3" is sample 12 * 4 + 3 = 51.
    c.sample = f * 4 + s;
    // Equal samples are allowed and play in script order. recordedSample relies on this ordering,
    // because it stops at the first command that is not yet due.
    if (c.sample < *last)
      return fail("frame goes back");
    *last = c.sample;
    const Token& target = tok[1];
    const Token& cmd = tok[2];
    const Token* args = tok + 3;
    const u32 nargs = n - 3;
    // Yields true only for exactly k arguments; otherwise it records the reason and yields false,
    // so "want(0) && push(c)" stores nothing on a wrong count.
    auto want = [&](u32 k) { return nargs == k ? true : fail(nargs < k ? "missing argument"
                                                                       : "extra argument"); };
    if (target.is("console")) {
      // Remotes use 0 to 3, so 4 marks the console. It is not an index into gRecorded, and
      // recordedSample has to test for it first.
      c.target = 4;
      if (cmd.is("power") || cmd.is("reset")) {
        c.op = cmd.is("power") ? OpPower : OpReset;
        return want(0) && push(c);
      }
      if (cmd.is("disc")) {
        if (!want(1))
          return false;
        for (u16 i = 0; i < sizeof(kDisc) / sizeof(kDisc[0]); i++)
          if (args[0].is(kDisc[i].name)) {
            c.op = OpDisc;
            // Here the mask is an index into kDisc, not a set of button bits.
            c.mask = i;
            return push(c);
          }
        return fail("unknown disc state");
      }
      return fail("unknown console command");
    }
    if (target.n != 1 || target.p[0] < '1' || target.p[0] > '4')
      return fail("bad target (1-4 or console)");
    c.target = u8(target.p[0] - '1');
    if (cmd.is("connect") || cmd.is("disconnect")) {
      c.op = cmd.is("connect") ? OpConnect : OpDisconnect;
      return want(0) && push(c);
    }
    if (cmd.is("nunchuk")) {
      if (!want(1))
        return false;
      if (!args[0].is("on") && !args[0].is("off"))
        return fail("expected on or off");
      c.op = OpNunchuk;
      c.mask = args[0].is("on");
      return push(c);
    }
    if (cmd.is("press") || cmd.is("release")) {
      if (nargs == 0)
        return fail("missing argument");
      c.op = cmd.is("press") ? OpPress : OpRelease;
      // All the named buttons gather in one mask, so "press A B" is a single command and both
      // change at the same sample.
      for (u32 a = 0; a < nargs; a++) {
        u16 bit = 0;
        for (const auto& b : kButtons)
          if (args[a].is(b.name))
            bit = b.bit;
        if (!bit)
          return fail("unknown button");
        c.mask |= bit;
      }
      return push(c);
    }
    // Must come before the numeric form, which wants two arguments and would reject "pointer off"
    // as one short.
    if (cmd.is("pointer") && nargs == 1 && args[0].is("off")) {
      c.op = OpPointerOff;
      return push(c);
    }
    u32 floats = 0;
    if (cmd.is("pointer")) {
      c.op = OpPointer;
      floats = 2;
    } else if (cmd.is("acc")) {
      c.op = OpAcc;
      floats = 3;
    } else if (cmd.is("stick")) {
      c.op = OpStick;
      floats = 2;
    } else if (cmd.is("dist")) {
      c.op = OpDist;
      floats = 1;
    } else {
      return fail("unknown remote command");
    }
    if (!want(floats))
      return false;
    for (u32 a = 0; a < floats; a++)
      if (!parseFloat(args[a], &c.v[a]))
        return fail("bad number");
    // The screen spans -1..1 both ways; a remote aimed beside it reports positions beyond,
    // which the game keeps unclamped. Four screens either way is more than a remote reports.
    if (c.op == OpPointer && (fabsf(c.v[0]) > kPointerReach || fabsf(c.v[1]) > kPointerReach))
      return fail("pointer outside -4..4");
    return push(c);
  }
};

// The state before any command: all zero, thus absent with no buttons held, except for the
// distance and the first horizon component.
void initialRemote(HostRemoteState* r) {
  memset(r, 0, sizeof(*r));
  r->dist = 1.0f;
  r->horizon[0] = 1.0f;
}

// ---- Recorded back end --------------------------------------------------------------------------

std::mutex gLock;
// The playing script, owned here and guarded by gLock like the rest of the playback state. gNext
// is the first command not yet applied, and gRecorded carries each remote's state from one sample
// to the next.
HostInputScript gScript = {};
size_t gNext = 0;
HostRemoteState gRecorded[HOST_INPUT_REMOTES];
s32 gDrive = HOST_DRIVE_OWN;

// Applies every command due up to index, then reports the resulting state. If index jumps from 10
// to 20, the commands in between still run in order, but a press and its release within the jump
// leave the button up. A smaller index than before undoes nothing. Actions cover this call alone,
// while remotes and drive state persist.
void recordedSample(u64 index, HostRemoteState remotes[HOST_INPUT_REMOTES], u32* actions,
                    s32* driveState) {
  std::lock_guard<std::mutex> lk(gLock);
  *actions = 0;
  while (gNext < gScript.count && gScript.commands[gNext].sample <= index) {
    const HostInputCommand& c = gScript.commands[gNext++];
    if (c.target == 4) {
      if (c.op == OpPower)
        *actions |= HOST_ACTION_POWER;
      else if (c.op == OpReset)
        *actions |= HOST_ACTION_RESET;
      else {
        gDrive = kDisc[c.mask].state;
        *actions |= HOST_ACTION_DRIVE;
      }
      continue;
    }
    HostRemoteState& r = gRecorded[c.target];
    switch (c.op) {
      // The count goes up even when the remote is already present, so a repeated "connect" still
      // shows as a new connection.
      case OpConnect: r.present = TRUE; r.connects++; break;
      case OpDisconnect: r.present = FALSE; break;
      case OpNunchuk: r.nunchuk = c.mask != 0; break;
      case OpPress: r.buttons |= c.mask; break;
      case OpRelease: r.buttons &= u16(~c.mask); break;
      case OpPointer:
        r.pointerOn = TRUE;
        r.pointerX = c.v[0];
        r.pointerY = c.v[1];
        break;
      case OpPointerOff: r.pointerOn = FALSE; break;
      case OpAcc: memcpy(r.acc, c.v, sizeof(r.acc)); break;
      case OpStick: memcpy(r.stick, c.v, sizeof(r.stick)); break;
      case OpDist: r.dist = c.v[0]; break;
      default: break;
    }
  }
  memcpy(remotes, gRecorded, sizeof(gRecorded));
  *driveState = gDrive;
}

const HostInputBackEnd kRecorded = {"recorded", recordedSample};

// ---- Window back end ----------------------------------------------------------------------------

HostWindowInput gWindow = {};
// Kept between samples because the nunchuk toggle and the last pointer position must outlast the
// sample that set them.
HostRemoteState gWindowRemote;
bool gWindowStarted = false;
u32 gWindowKeysBefore = 0;

// Keys that act for as long as they are held. N and F5 are missing because windowSample handles
// them once per press.
const struct {
  u32 key;
  u16 button;
} kKeyMap[] = {
    {HOST_KEY_LEFT, HOST_BUTTON_LEFT}, {HOST_KEY_RIGHT, HOST_BUTTON_RIGHT},
    {HOST_KEY_UP, HOST_BUTTON_UP},     {HOST_KEY_DOWN, HOST_BUTTON_DOWN},
    {HOST_KEY_1, HOST_BUTTON_1},       {HOST_KEY_2, HOST_BUTTON_2},
    {HOST_KEY_PLUS, HOST_BUTTON_PLUS}, {HOST_KEY_MINUS, HOST_BUTTON_MINUS},
    {HOST_KEY_Z, HOST_BUTTON_Z},       {HOST_KEY_C, HOST_BUTTON_C},
    {HOST_KEY_H, HOST_BUTTON_HOME},
};

// The caller holds gLock. The window's remote starts out connected, since no key connects it.
void windowResetLocked() {
  initialRemote(&gWindowRemote);
  gWindowRemote.present = TRUE;
  gWindowRemote.connects = 1;
  gWindowKeysBefore = 0;
  gWindowStarted = true;
}

void windowSample(u64, HostRemoteState remotes[HOST_INPUT_REMOTES], u32* actions,
                  s32* driveState) {
  std::lock_guard<std::mutex> lk(gLock);
  if (!gWindowStarted)
    windowResetLocked();
  const HostWindowInput& in = gWindow;
  HostRemoteState& r = gWindowRemote;
  // Keys down now but not at the previous sample: with 01 before and 11 now, pressed is 10. A held
  // F5 or N thus acts once. A key that goes down and up between two samples is not seen.
  const u32 pressed = in.keys & ~gWindowKeysBefore;
  gWindowKeysBefore = in.keys;
  *actions = (pressed & HOST_KEY_F5) ? HOST_ACTION_RESET : 0;
  *driveState = HOST_DRIVE_OWN;
  if (pressed & HOST_KEY_N)
    r.nunchuk = !r.nunchuk;
  // Rebuilt from nothing at each sample, so a released key or mouse button drops out without a
  // release event.
  u16 buttons = 0;
  if (in.leftButton)
    buttons |= HOST_BUTTON_A;
  if (in.rightButton)
    buttons |= HOST_BUTTON_B;
  for (const auto& k : kKeyMap)
    if (in.keys & k.key)
      buttons |= k.button;
  r.buttons = buttons;
  r.pointerOn = in.pointerInWindow;
  // Outside the window the last position stays in place, with pointerOn false.
  if (in.pointerInWindow) {
    r.pointerX = in.pointerX;
    r.pointerY = in.pointerY;
  }
  // Only remote 0 is driven by the window; the other slots are reported as absent.
  for (int i = 0; i < HOST_INPUT_REMOTES; i++)
    initialRemote(&remotes[i]);
  remotes[0] = r;
}

const HostInputBackEnd kWindow = {"window", windowSample};

// A back end set here wins over gInputChosen, which keeps its value once hostInputBackEnd has
// stored it.
const HostInputBackEnd* gOverride = nullptr;
const HostInputBackEnd* gInputChosen = nullptr;
// Holds a parsed script until hostInputBackEnd takes it. The separate flag is needed because an
// empty script has null commands, yet still selects the recorded back end.
HostInputScript gAdopted = {};
bool gHaveAdopted = false;

}  // namespace

extern "C" {

// Splits the text into lines and words and gives each line to Parser::line. On success the caller
// owns out->commands and must release it with hostInputFreeScript; on failure out stays empty and
// line holds the 1-based line number. Empty text succeeds with no commands.
BOOL hostInputParse(const char* text, size_t length, HostInputScript* out, u32* line,
                    char* reason, size_t reasonSize) {
  out->commands = nullptr;
  out->count = 0;
  Parser p;
  u64 last = 0;
  u32 lineNo = 0;
  size_t pos = 0;
  while (pos < length) {
    lineNo++;
    size_t end = pos;
    while (end < length && text[end] != '\n')
      end++;
    Token tok[kMaxTokens];
    u32 n = 0;
    bool tooMany = false, nul = false;
    for (size_t i = pos; i < end;) {
      char ch = text[i];
      // A comment may start in the middle of a word: "A#x" is read as "A".
      if (ch == '#')
        break;
      if (ch == 0) {
        nul = true;
        break;
      }
      // isspace is undefined for negative values, hence the cast. It also takes '\r', so files
      // with CRLF line ends parse.
      if (isspace((unsigned char)ch)) {
        i++;
        continue;
      }
      size_t j = i;
      while (j < end && text[j] != '#' && text[j] != 0 && !isspace((unsigned char)text[j]))
        j++;
      // Tested before storing, so the 21st word is reported instead of being written past the end
      // of tok.
      if (n == kMaxTokens) {
        tooMany = true;
        break;
      }
      tok[n++] = {text + i, j - i};
      i = j;
    }
    bool ok = true;
    if (nul)
      ok = p.fail("NUL byte");
    else if (tooMany)
      ok = p.fail("too many words");
    else
      ok = p.line(tok, n, &last);
    if (!ok) {
      free(p.cmds);
      *line = lineNo;
      snprintf(reason, reasonSize, "%s", p.reason);
      return FALSE;
    }
    // Steps over the newline. A last line without one leaves pos at length + 1, which also ends
    // the loop.
    pos = end + 1;
  }
  out->commands = p.cmds;
  out->count = p.count;
  *line = 0;
  if (reasonSize)
    reason[0] = 0;
  return TRUE;
}

void hostInputFreeScript(HostInputScript* script) {
  free(script->commands);
  script->commands = nullptr;
  script->count = 0;
}

BOOL hostInputLoadFile(const char* path, HostInputScript* out, char* message, size_t size) {
  out->commands = nullptr;
  out->count = 0;
  FILE* f = fopen(path, "rb");
  if (!f) {
    snprintf(message, size, "KALVO_INPUT: %s:0: %s", path, strerror(errno));
    return FALSE;
  }
  // The extra byte reveals an oversized file without asking for its size: exactly 16 MiB passes,
  // and one byte more makes n exceed the limit.
  char* buf = static_cast<char*>(malloc(kMaxScriptBytes + 1));
  size_t n = buf ? fread(buf, 1, kMaxScriptBytes + 1, f) : 0;
  bool readError = !buf || ferror(f);
  fclose(f);
  if (readError || n > kMaxScriptBytes) {
    snprintf(message, size, "KALVO_INPUT: %s:0: %s", path,
             readError ? "cannot read the file" : "file larger than 16 MiB");
    free(buf);
    return FALSE;
  }
  u32 line = 0;
  char reason[128];
  BOOL ok = hostInputParse(buf, n, out, &line, reason, sizeof(reason));
  free(buf);
  if (!ok)
    snprintf(message, size, "KALVO_INPUT: %s:%u: %s", path, line, reason);
  return ok;
}

// Takes over the script and empties the caller's copy, so the commands have one owner and are not
// freed twice. Playback restarts from the first command with fresh remotes. The returned back end
// is the same object whichever script is loaded.
const HostInputBackEnd* hostInputRecorded(HostInputScript* script) {
  std::lock_guard<std::mutex> lk(gLock);
  hostInputFreeScript(&gScript);
  gScript = *script;
  script->commands = nullptr;
  script->count = 0;
  gNext = 0;
  for (auto& r : gRecorded)
    initialRemote(&r);
  gDrive = HOST_DRIVE_OWN;
  return &kRecorded;
}

void hostSetWindowInput(const HostWindowInput* input) {
  std::lock_guard<std::mutex> lk(gLock);
  gWindow = *input;
}

const HostInputBackEnd* hostInputWindow(void) { return &kWindow; }

void hostInputWindowReset(void) {
  std::lock_guard<std::mutex> lk(gLock);
  gWindow = HostWindowInput{};
  windowResetLocked();
}

// Takes ownership like hostInputRecorded, but playback does not start until hostInputBackEnd makes
// its choice. An earlier adopted script that was not yet taken is freed.
void hostInputAdoptScript(HostInputScript* script) {
  std::lock_guard<std::mutex> lk(gLock);
  hostInputFreeScript(&gAdopted);
  gAdopted = *script;
  gHaveAdopted = true;
  script->commands = nullptr;
  script->count = 0;
}

const HostInputBackEnd* hostInputBackEnd(void) {
  // Must stay outside gLock: hostInputAdoptScript takes that lock, and std::mutex is not
  // recursive.
  const char* path = hostSettings()->input;  // first: reading the settings adopts the script
  HostInputScript script = {};
  bool recorded = false;
  {
    std::lock_guard<std::mutex> lk(gLock);
    // Returns before the adopted script is touched, so an override neither uses it up nor settles
    // the choice.
    if (gOverride)
      return gOverride;
    if (gInputChosen)
      return gInputChosen;
    if (gHaveAdopted) {
      // Moves the script into the local variable and lets the block release gLock, because
      // hostInputRecorded locks it again.
      script = gAdopted;
      gAdopted = {};
      gHaveAdopted = false;
      recorded = true;
    }
  }
  const HostInputBackEnd* chosen = &kWindow;
  if (!recorded && path[0]) {
    // Settings replaced by a test: the script is read now.
    char message[1200];
    if (!hostInputLoadFile(path, &script, message, sizeof(message))) {
      fprintf(stderr, "kalvo: bad setting %s\n", message);
      exit(HOST_EXIT_STATUS_BAD_SETTING);
    }
    recorded = true;
  }
  if (recorded)
    chosen = hostInputRecorded(&script);
  std::lock_guard<std::mutex> lk(gLock);
  // The lock was released in between, so another thread may have chosen already; the first choice
  // stored is the one every caller gets.
  if (!gInputChosen)
    gInputChosen = chosen;
  return gInputChosen;
}

// Null removes the override, and hostInputBackEnd returns to its own choice. The pointer is kept,
// so the back end must outlive its use.
void hostSetInputBackEnd(const HostInputBackEnd* backEnd) {
  std::lock_guard<std::mutex> lk(gLock);
  gOverride = backEnd;
}

}  // extern "C"

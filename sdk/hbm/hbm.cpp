// The home-button menu of the stand-in: its data checks, its selection logic and its drawing
// (see hbm.h for the formats and the contract).
#include "sdk/hbm/hbm.h"

#include <stdio.h>
#include <string.h>

#include "sdk/gx/gx.h"
#include "sdk/mtx/mtx.h"

namespace {

// Both HBMCreate and HBMCreateSound refuse less work memory than this. The size is only checked:
// the menu's state lives in gMenu, not in the caller's block.
constexpr u32 kMinWork = 64 * 1024;
constexpr u32 kButtonA = 0x0800, kButtonB = 0x0400, kButtonHome = 0x8000;
// kMaxText leaves out the terminator, so every text array is kMaxText + 1 bytes long.
constexpr u32 kMaxRows = 16, kMaxText = 31;
constexpr s32 kFrameW = 640, kFrameH = 480;

// The rectangle is half-open: right and bottom are the first pixels outside it, which is why
// readLayout accepts right = 640. The label is a copy, so a button does not depend on the message
// table after creation.
struct Button {
  s16 left, top, right, bottom;
  s32 selection;
  char label[kMaxText + 1];
};

// One menu at a time. HBMCreate fills the part above the per-opening fields, and HBMInit resets
// the opening without reading the files again.
struct Menu {
  bool created;
  u32 buttons;
  Button button[HBM_MAX_BUTTONS];
  u8 colour[3][4];  // button, pointed button, label
  s32 cursorSize;
  // Per opening.
  s32 pointed;        // button under the first fed pointer, -1 none
  s32 selection;      // -1 while running
  s32 blackOut;       // frames of the black-out drawn, -1 when none
  // px and py of a slot mean something only while its fed flag is set. HBMInit clears the flags
  // and leaves the old positions.
  bool fed[4];
  f32 px[4], py[4];   // fed pointers in frame pixels
  bool sound;
};

Menu gMenu;
char gError[160] = "";

// Returns false so that a check can refuse and give its reason in one statement; BOOL functions
// follow it with ", FALSE". The format may hold at most two conversions, both for u32. Messages
// with a string argument call snprintf directly.
bool fail(const char* fmt, u32 a = 0, u32 b = 0) {
  snprintf(gError, sizeof gError, fmt, a, b);
  return false;
}

// Built byte by byte, so neither the alignment of the buffer nor the host's byte order matters.
u16 le16(const u8* p) { return u16(p[0] | p[1] << 8); }
u32 le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// The common head of the binary files: magic, version 1, a count up to `maxCount`, and a file
// size that lies within the buffer and holds `entryBytes` per counted entry after the head.
bool checkHead(const u8* f, u32 size, const char* magic, u32 head, u32 maxCount, u32 entryBytes,
               u32* count, u32* fileSize, const char* what) {
  // This test comes first because the reads below reach byte 11; both callers pass a head of at
  // least 12 bytes.
  if (!f || size < head)
    return snprintf(gError, sizeof gError, "%s: missing or shorter than its %u-byte head", what, head), false;
  if (memcmp(f, magic, 4) != 0)
    return snprintf(gError, sizeof gError, "%s: not a %s file", what, magic), false;
  if (le16(f + 4) != 1)
    return snprintf(gError, sizeof gError, "%s: version %u (1 expected)", what, le16(f + 4)), false;
  *count = le16(f + 6);
  *fileSize = le32(f + 8);
  // The limit has to come before the size test. It keeps the product below small enough not to
  // overflow, and it keeps a layout's count within Menu::button.
  if (*count > maxCount)
    return snprintf(gError, sizeof gError, "%s: count %u above %u", what, *count, maxCount), false;
  // For example, a layout of 2 buttons needs a file size of at least 24 + 12 * 2 = 48, and no more
  // than the buffer holds. Bytes after the file size are allowed.
  if (*fileSize > size || *fileSize < head + entryBytes * *count)
    return snprintf(gError, sizeof gError, "%s: file size %u outside the %u bytes read", what, *fileSize, size), false;
  return true;
}

// A text file after its first line, which must be `head`, one line at a time: lines end at LF
// (or the file's end), a CR before it dropped, blank lines skipped; `number` is the line's.
struct TextLines {
  const char* text = nullptr;
  u32 size = 0, at = 0, number = 0;

  // The returned line points into the buffer and has no terminator, so callers must use the
  // length. For "ab\r\ncd" the first call finds n = 3, moves at to 4 and drops the CR to return 2
  // bytes; the second returns "cd". A final LF does not yield an extra empty line.
  bool raw(const char** line, u32* length) {
    if (at >= size)
      return false;
    const char* start = text + at;
    const void* lf = memchr(start, '\n', size - at);
    u32 n = lf ? u32(static_cast<const char*>(lf) - start) : size - at;
    at += n + (lf ? 1 : 0);
    if (n && start[n - 1] == '\r')
      n--;
    *line = start;
    *length = n;
    number++;
    return true;
  }
  bool open(const u8* buf, u32 bytes, const char* head) {
    text = reinterpret_cast<const char*>(buf);
    size = buf ? bytes : 0;
    const char* line;
    u32 n = 0;
    return raw(&line, &n) && n == strlen(head) && memcmp(line, head, n) == 0;
  }
  // Skipped blank lines still raise number, so error messages give the line as a text editor
  // counts it.
  bool next(const char** line, u32* length) {
    while (raw(line, length))
      if (*length)
        return true;
    return false;
  }
};

// The message table: the label text of every row in `language`.
bool readMessages(const u8* buf, u32 size, s32 language, char rows[kMaxRows][kMaxText + 1],
                  u32* rowCount) {
  TextLines lines;
  if (!lines.open(buf, size, "#KHBM messages 1"))
    return fail("home.csv: missing or without its \"#KHBM messages 1\" line");
  *rowCount = 0;
  const char* line;
  u32 n = 0;
  while (lines.next(&line, &n)) {
    const u32 lineNo = lines.number;
    // Tested before anything is stored, since rows has exactly kMaxRows entries.
    if (*rowCount == kMaxRows)
      return fail("home.csv: more than %u rows", kMaxRows);
    u32 field = 0, start = 0;
    // i runs up to n itself, so the end of the line closes the last field just as a comma does.
    // For "k,A" fields close at i = 1 and i = 3, each 1 byte long.
    for (u32 i = 0; i <= n; i++) {
      if (i < n && line[i] != ',')
        continue;
      const u32 len = i - start;
      if (len < 1 || len > kMaxText || field >= 1 + HBM_LANGUAGES)
        return fail("home.csv: line %u: field %u empty, too long or extra", lineNo, field + 1);
      // The u8 cast matters where char is signed: bytes from 0x80 up would otherwise be negative
      // and count as control bytes.
      for (u32 k = start; k < i; k++)
        if (u8(line[k]) < 0x20)
          return fail("home.csv: line %u: field %u holds a control byte", lineNo, field + 1);
      // Field 0 is the key, so language 0 is field 1. The other languages are checked as strictly
      // but not kept.
      if (field == u32(1 + language)) {
        memcpy(rows[*rowCount], line + start, len);
        rows[*rowCount][len] = 0;
      }
      field++;
      start = i + 1;
    }
    // Catches rows that are too short; a ninth field was already refused inside the loop.
    if (field != 1 + HBM_LANGUAGES)
      return fail("home.csv: line %u: %u fields (8 expected)", lineNo, field);
    (*rowCount)++;
  }
  return true;
}

// Leaves *cursor alone when no line sets it, so the caller's starting value is the default. If
// several lines set it, the last one wins.
bool readConfig(const u8* buf, u32 size, s32* cursor) {
  TextLines lines;
  if (!lines.open(buf, size, "#KHBM config 1"))
    return fail("config.txt: missing or without its \"#KHBM config 1\" line");
  const char* line;
  u32 n = 0;
  while (lines.next(&line, &n)) {
    const u32 lineNo = lines.number;
    s32 value = 0;
    u32 digits = 0;
    if (n > 7 && memcmp(line, "cursor=", 7) == 0) {
      // Stopping at 3 digits keeps value from overflowing. The length test below then refuses
      // whatever is left over: "cursor=24" gives 7 + 2 = 9, the line's length, while "cursor=1000"
      // gives 10 against 11.
      for (u32 i = 7; i < n && line[i] >= '0' && line[i] <= '9' && digits < 3; i++, digits++)
        value = value * 10 + (line[i] - '0');
    }
    if (!digits || 7 + digits != n || value < 4 || value > 64)
      return fail("config.txt: line %u: not \"cursor=N\" with N 4 to 64", lineNo);
    *cursor = value;
  }
  return true;
}

// Needs the rows that readMessages filled, and writes into the caller's working copy, which may be
// left half filled on a refusal.
bool readLayout(const u8* f, u32 size, const char rows[kMaxRows][kMaxText + 1], u32 rowCount,
                Menu* m) {
  u32 count = 0, fileSize = 0;
  if (!checkHead(f, size, "KHBL", 0x18, HBM_MAX_BUTTONS, 12, &count, &fileSize, "layout"))
    return false;
  if (count == 0)
    return fail("layout: no buttons");
  // Copies the three RGBA colours at 0x0C to 0x17 in file order; HBMDraw relies on index 0 plain,
  // 1 pointed, 2 label.
  memcpy(m->colour, f + 0x0C, sizeof(m->colour));
  m->buttons = count;
  for (u32 i = 0; i < count; i++) {
    const u8* e = f + 0x18 + 12 * i;
    Button& b = m->button[i];
    // The s16 cast turns 0xFFFF into -1, which the range test below refuses.
    b.left = s16(le16(e));
    b.top = s16(le16(e + 2));
    b.right = s16(le16(e + 4));
    b.bottom = s16(le16(e + 6));
    b.selection = le16(e + 8);
    const u32 row = le16(e + 10);
    if (b.left < 0 || b.top < 0 || b.right > kFrameW || b.bottom > kFrameH || b.left >= b.right ||
        b.top >= b.bottom)
      return fail("layout: button %u: rectangle outside the 640 x 480 frame or empty", i);
    // Starting at 1 keeps 0 free for a menu closed by HOME or B, and -1 for one still running.
    if (b.selection < 1 || b.selection > 99)
      return fail("layout: button %u: selection %u (1 to 99)", i, u32(b.selection));
    if (row >= rowCount)
      return fail("layout: button %u: message row %u past the table", i, row);
    memcpy(b.label, rows[row], sizeof(b.label));
  }
  return true;
}

bool checkSounds(const void* data, u32 size, const char* what) {
  const u8* f = static_cast<const u8*>(data);
  u32 count = 0, fileSize = 0;
  if (!checkHead(f, size, "KHBS", 0x0C, 64, 8, &count, &fileSize, what))
    return false;
  for (u32 i = 0; i < count; i++) {
    const u32 offset = le32(f + 0x0C + 8 * i), bytes = le32(f + 0x10 + 8 * i);
    // The offset is compared with fileSize before the subtraction, which therefore cannot wrap as
    // offset + bytes could. With 2 sounds the first valid offset is 12 + 16 = 28; in a 100-byte
    // file, offset 90 with 12 bytes is refused because only 10 remain.
    if (offset < 0x0C + 8 * count || offset > fileSize || bytes > fileSize - offset || bytes % 2)
      return snprintf(gError, sizeof gError, "%s: sound %u outside the file", what, i), false;
  }
  return true;
}

// ---- Drawing ----

// 5 x 7 capitals and digits: 7 rows of 5 bits, the high bit at the left.
struct Glyph {
  char c;
  u8 rows[7];
};
// Read each number in binary: the 'A' rows 14, 17 and 31 are 01110, 10001 and 11111.
const Glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 25, 21, 19, 17, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},
};

const Glyph* glyph(char c) {
  if (c >= 'a' && c <= 'z')
    c = char(c - 'a' + 'A');
  for (const Glyph& g : kFont)
    if (g.c == c)
      return &g;
  return nullptr;  // a space, or a letter the font lacks: a gap
}

// The corners go round the rectangle, and each vertex sends position, then colour. That order and
// those types must match the vertex format HBMDraw sets up, so quad works only after that set-up.
void quad(f32 x0, f32 y0, f32 x1, f32 y1, const u8 c[4]) {
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  GXPosition2f32(x0, y0);
  GXColor4u8(c[0], c[1], c[2], c[3]);
  GXPosition2f32(x1, y0);
  GXColor4u8(c[0], c[1], c[2], c[3]);
  GXPosition2f32(x1, y1);
  GXColor4u8(c[0], c[1], c[2], c[3]);
  GXPosition2f32(x0, y1);
  GXColor4u8(c[0], c[1], c[2], c[3]);
  GXEnd();
}

// The label centred in its button, 4 pixels per font dot.
void label(const Button& b, const u8 c[4]) {
  // A letter takes 5 dots plus a gap of 1. The gap after the last letter is taken off before
  // centring: 4 letters are 4 * 24 - 4 = 92 pixels wide, so in a button from 100 to 300 they start
  // at 154.
  const f32 dot = 4.0f, advance = 6.0f * dot;
  const u32 n = u32(strlen(b.label));
  f32 x = f32(b.left + b.right) * 0.5f - (f32(n) * advance - dot) * 0.5f;
  const f32 y = f32(b.top + b.bottom) * 0.5f - 3.5f * dot;
  // x moves on in the loop header, so a character without a glyph still takes its space when the
  // body is skipped.
  for (u32 i = 0; i < n; i++, x += advance) {
    const Glyph* g = glyph(b.label[i]);
    if (!g)
      continue;
    for (u32 r = 0; r < 7; r++)
      for (u32 col = 0; col < 5; col++)
        if (g->rows[r] & (16 >> col))
          quad(x + f32(col) * dot, y + f32(r) * dot, x + f32(col + 1) * dot, y + f32(r + 1) * dot, c);
  }
}

// Where rectangles overlap, the button first in layout order wins.
s32 buttonAt(f32 x, f32 y) {
  for (u32 i = 0; i < gMenu.buttons; i++) {
    const Button& b = gMenu.button[i];
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom)
      return s32(i);
  }
  return -1;
}

}  // namespace

extern "C" {

BOOL HBMCreate(const HBMDataInfo* info) {
  // Cleared before any check, so a refusal leaves no menu, even if one existed before. This also
  // drops the sound flag.
  gMenu = Menu{};
  gMenu.selection = -1;
  gMenu.blackOut = -1;
  gError[0] = 0;
  if (!info)
    return fail("no description"), FALSE;
  if (!info->mem || info->memSize < kMinWork)
    return fail("work memory of %u bytes (%u needed)", info->memSize, kMinWork), FALSE;
  const s32 language = info->region >= 0 && info->region < HBM_LANGUAGES ? info->region : 0;
  // Needed only during this call, as readLayout copies each label it uses.
  static char rows[kMaxRows][kMaxText + 1];
  u32 rowCount = 0;
  s32 cursor = 16;
  // The files are read into a copy, and gMenu receives it only once all of them are accepted.
  Menu m = gMenu;
  // The messages come before the layout, which looks up its rows. Evaluation stops at the first
  // refusal, so gError keeps that file's reason.
  if (!readMessages(static_cast<const u8*>(info->msgBuf), info->msgSize, language, rows, &rowCount) ||
      !readConfig(static_cast<const u8*>(info->configBuf), info->configBufSize, &cursor) ||
      !readLayout(static_cast<const u8*>(info->layoutBuf), info->layoutSize, rows, rowCount, &m) ||
      !checkSounds(info->spkSeBuf, info->spkSeSize, "speaker sounds"))
    return FALSE;
  m.cursorSize = cursor;
  m.created = true;
  gMenu = m;
  return TRUE;
}

void HBMInit(void) {
  gMenu.pointed = -1;
  gMenu.selection = -1;
  gMenu.blackOut = -1;
  memset(gMenu.fed, 0, sizeof(gMenu.fed));
}

// The first result of 0 or more sticks: later calls return it without reading the feed, until
// HBMInit or HBMCreate resets it.
s32 HBMCalc(const HBMControllerData* data) {
  if (!gMenu.created)
    return gMenu.selection = 0;
  if (gMenu.selection >= 0)
    return gMenu.selection;
  // During the black-out the feed is ignored, so the highlight and cursors stay as they were.
  // HBMStartBlackOut sets 0, and the 15th call after it reaches 15 and sets selection 2.
  if (gMenu.blackOut >= 0) {
    if (++gMenu.blackOut >= HBM_BLACKOUT_FRAMES)
      gMenu.selection = 2;
    return gMenu.selection;
  }
  gMenu.pointed = -1;
  for (u32 i = 0; i < 4; i++) {
    const HBMKPadData* d = data ? &data->wiiCon[i] : nullptr;
    gMenu.fed[i] = d && d->kpad;
    if (!gMenu.fed[i])
      continue;
    // Maps -1..1 onto the frame: pos_x 0 gives 320, and 0.5 gives 1.5 * 0.5 * 640 = 480.
    gMenu.px[i] = (d->pos_x + 1.0f) * 0.5f * f32(kFrameW);
    gMenu.py[i] = (d->pos_y + 1.0f) * 0.5f * f32(kFrameH);
    // A remote without a valid pointer hits no button, but its cursor is still placed and its HOME
    // and B still count.
    const s32 at = d->kpad->dpd_valid_fg > 0 ? buttonAt(gMenu.px[i], gMenu.py[i]) : -1;
    // The lowest slot that hits a button sets the highlight. A press of A below uses the remote's
    // own hit, which may be another button.
    if (gMenu.pointed < 0)
      gMenu.pointed = at;
    const u32 trig = d->kpad->trig;
    // Tested before A, so a remote that presses both in one frame closes the menu. Across remotes
    // the lower slot decides, as the loop returns at once.
    if (trig & (kButtonHome | kButtonB))
      return gMenu.selection = 0;
    if ((trig & kButtonA) && at >= 0)
      return gMenu.selection = gMenu.button[at].selection;
  }
  return -1;
}

void HBMDraw(void) {
  if (!gMenu.created)
    return;
  // Layout pixels, y down, onto the caller's viewport.
  Mtx44 p;
  // Top is 0 and bottom is 480, which makes y grow downwards as in the layout.
  C_MTXOrtho(p, 0, f32(kFrameH), 0, f32(kFrameW), 0, 1);
  GXSetProjection(p, GX_ORTHOGRAPHIC);
  f32 identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, 0);
  GXSetCurrentMtx(0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetNumChans(1);
  // Lighting is off and the channel takes the vertex colour, which GX_PASSCLR then passes on
  // unchanged; no texture is involved.
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  // With no depth test, drawing order alone decides what is on top: buttons and labels, then
  // cursors, then the black-out.
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetCullMode(GX_CULL_NONE);
  for (u32 i = 0; i < gMenu.buttons; i++) {
    const Button& b = gMenu.button[i];
    quad(b.left, b.top, b.right, b.bottom, gMenu.colour[s32(i) == gMenu.pointed ? 1 : 0]);
    label(b, gMenu.colour[2]);
  }
  static const u8 kCursor[4] = {255, 255, 255, 255};
  const f32 half = f32(gMenu.cursorSize) * 0.5f;
  for (u32 i = 0; i < 4; i++)
    if (gMenu.fed[i])
      quad(gMenu.px[i] - half, gMenu.py[i] - half, gMenu.px[i] + half, gMenu.py[i] + half, kCursor);
  if (gMenu.blackOut >= 0) {
    const u8 black[4] = {0, 0, 0, u8(255 * (gMenu.blackOut + 1) / HBM_BLACKOUT_FRAMES)};
    quad(0, 0, kFrameW, kFrameH, black);
  }
}

// Does nothing once a selection exists or a black-out is running, so repeated calls do not restart
// the count.
void HBMStartBlackOut(void) {
  if (gMenu.created && gMenu.selection < 0 && gMenu.blackOut < 0)
    gMenu.blackOut = 0;
}

// Gives -1 without a menu, although HBMCalc returns 0 in that case.
s32 HBMGetSelectBtnNum(void) { return gMenu.created ? gMenu.selection : -1; }

// Works without a created menu. A refusal also clears the flag left by an earlier success.
BOOL HBMCreateSound(const void* soundData, u32 size, void* memBuf, u32 memSize) {
  gMenu.sound = false;
  if (!memBuf || memSize < kMinWork)
    return fail("sound work memory of %u bytes (%u needed)", memSize, kMinWork), FALSE;
  if (!checkSounds(soundData, size, "menu sounds"))
    return FALSE;
  gMenu.sound = true;
  return TRUE;
}

void HBMUpdateSound(void) {}

void HBMDeleteSound(void) { gMenu.sound = false; }

// Only closes the gate that the other calls test; the old contents stay in gMenu until the next
// HBMCreate.
void HBMDelete(void) { gMenu.created = false; }

// The pointer leads into gMenu, so the text under it changes with the next HBMCreate.
const char* HBMGetButtonLabel(u32 i) {
  return gMenu.created && i < gMenu.buttons ? gMenu.button[i].label : nullptr;
}

s32 HBMGetButtonSelection(u32 i) {
  return gMenu.created && i < gMenu.buttons ? gMenu.button[i].selection : -1;
}

// HBMCreate clears the text when it starts; a successful HBMCreateSound leaves an earlier reason
// in place. The pointer is always the same buffer, so copy the text to keep it past the next
// refusal.
const char* HBMGetLastError(void) { return gError; }

}  // extern "C"

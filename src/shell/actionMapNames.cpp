// The action maps' names: the object name table, the character name table, event texts, device
// names, modifier texts and key names. One table each; reverse lookups take the first row.
#include <ctype.h>
#include <stdio.h>

#include "console/console.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "shell/actionMap.h"

namespace {
// Object types of the table's rows.
constexpr U8 kEnd = 1, kButton = 2, kAxis = 3, kKey = 10;
}  // namespace

// Row order matters for reverse lookups: getKeyString returns the first row with a given code, so
// 3 reads back as "return" although "enter" parses to it too, and 5 as "alt" rather than "cmd". A
// new alias therefore belongs after the name that is to be written out. Codes 23 to 58 have no
// rows because digits and letters are computed instead. The end row has to stay last, since the
// searches stop one row short of the table's size.
const VirtualMapEntry gVirtualMap[] = {
    {"backspace", kKey, 1}, {"tab", kKey, 2}, {"return", kKey, 3}, {"enter", kKey, 3},
    {"shift", kKey, 6}, {"ctrl", kKey, 4}, {"alt", kKey, 5}, {"pause", kKey, 7},
    {"capslock", kKey, 8}, {"escape", kKey, 9}, {"space", kKey, 10}, {"pagedown", kKey, 11},
    {"pageup", kKey, 12}, {"end", kKey, 13}, {"home", kKey, 14}, {"left", kKey, 15},
    {"up", kKey, 16}, {"right", kKey, 17}, {"down", kKey, 18}, {"print", kKey, 19},
    {"insert", kKey, 20}, {"delete", kKey, 21}, {"help", kKey, 22}, {"win_lwindow", kKey, 119},
    {"win_rwindow", kKey, 120}, {"win_apps", kKey, 121}, {"cmd", kKey, 5}, {"opt", kKey, 144},
    {"lopt", kKey, 145}, {"ropt", kKey, 146}, {"numpad0", kKey, 70}, {"numpad1", kKey, 71},
    {"numpad2", kKey, 72}, {"numpad3", kKey, 73}, {"numpad4", kKey, 74}, {"numpad5", kKey, 75},
    {"numpad6", kKey, 76}, {"numpad7", kKey, 77}, {"numpad8", kKey, 78}, {"numpad9", kKey, 79},
    {"numpadmult", kKey, 80}, {"numpadadd", kKey, 81}, {"numpadsep", kKey, 82},
    {"numpadminus", kKey, 83}, {"numpaddecimal", kKey, 84}, {"numpaddivide", kKey, 85},
    {"numpadenter", kKey, 86}, {"f1", kKey, 87}, {"f2", kKey, 88}, {"f3", kKey, 89},
    {"f4", kKey, 90}, {"f5", kKey, 91}, {"f6", kKey, 92}, {"f7", kKey, 93}, {"f8", kKey, 94},
    {"f9", kKey, 95}, {"f10", kKey, 96}, {"f11", kKey, 97}, {"f12", kKey, 98}, {"f13", kKey, 99},
    {"f14", kKey, 100}, {"f15", kKey, 101}, {"f16", kKey, 102}, {"f17", kKey, 103},
    {"f18", kKey, 104}, {"f19", kKey, 105}, {"f20", kKey, 106}, {"f21", kKey, 107},
    {"f22", kKey, 108}, {"f23", kKey, 109}, {"f24", kKey, 110}, {"numlock", kKey, 111},
    {"scrolllock", kKey, 112}, {"lshift", kKey, 117}, {"rshift", kKey, 118},
    {"lcontrol", kKey, 113}, {"rcontrol", kKey, 114}, {"lalt", kKey, 115}, {"ralt", kKey, 116},
    {"tilde", kKey, 59}, {"minus", kKey, 60}, {"equals", kKey, 61}, {"lbracket", kKey, 62},
    {"rbracket", kKey, 63}, {"backslash", kKey, 64}, {"semicolon", kKey, 65},
    {"apostrophe", kKey, 66}, {"comma", kKey, 67}, {"period", kKey, 68}, {"slash", kKey, 69},
    {"lessthan", kKey, 128}, {"button0", kButton, 256}, {"button1", kButton, 257},
    {"button2", kButton, 258}, {"button3", kButton, 259}, {"button4", kButton, 260},
    {"button5", kButton, 261}, {"button6", kButton, 262}, {"button7", kButton, 263},
    {"button8", kButton, 264}, {"button9", kButton, 265}, {"button10", kButton, 266},
    {"button11", kButton, 267}, {"button12", kButton, 268}, {"button13", kButton, 269},
    {"button14", kButton, 270}, {"button15", kButton, 271}, {"button16", kButton, 272},
    {"button17", kButton, 273}, {"button18", kButton, 274}, {"button19", kButton, 275},
    {"button20", kButton, 276}, {"button21", kButton, 277}, {"button22", kButton, 278},
    {"button23", kButton, 279}, {"button24", kButton, 280}, {"button25", kButton, 281},
    {"button26", kButton, 282}, {"button27", kButton, 283}, {"button28", kButton, 284},
    {"button29", kButton, 285}, {"button30", kButton, 286}, {"button31", kButton, 287},
    {"xaxis", kAxis, 523}, {"yaxis", kAxis, 524}, {"zaxis", kAxis, 525}, {"rxaxis", kAxis, 526},
    {"ryaxis", kAxis, 527}, {"rzaxis", kAxis, 528}, {"slider", kAxis, 529}, {"xpov", kAxis, 516},
    {"ypov", kAxis, 517}, {"upov", kAxis, 518}, {"dpov", kAxis, 519}, {"lpov", kAxis, 520},
    {"rpov", kAxis, 521}, {"xpov2", kAxis, 530}, {"ypov2", kAxis, 531}, {"upov2", kAxis, 532},
    {"dpov2", kAxis, 533}, {"lpov2", kAxis, 534}, {"rpov2", kAxis, 535}, {"buttonA", kButton, 536},
    {"buttonB", kButton, 537}, {"buttonMinus", kButton, 545}, {"buttonPlus", kButton, 544},
    {"buttonOne", kButton, 542}, {"buttonTwo", kButton, 543}, {"buttonLeft", kButton, 538},
    {"buttonRight", kButton, 539}, {"buttonUp", kButton, 540}, {"buttonDown", kButton, 541},
    {"buttonC", kButton, 547}, {"buttonZ", kButton, 546}, {"gesture0", kAxis, 548},
    {"gesture1", kAxis, 549}, {"gesture2", kAxis, 550}, {"gesture3", kAxis, 551},
    {"gesture4", kAxis, 552}, {"gesture5", kAxis, 553}, {"gesture6", kAxis, 554},
    {"gesture7", kAxis, 555}, {"gesture8", kAxis, 556}, {"gesture9", kAxis, 557},
    {"wiixaxis", kAxis, 558}, {"wiiyaxis", kAxis, 559}, {"wiizaxis", kAxis, 560},
    {"anykey", kKey, 65534}, {"nomatch", kEnd, 0xFFFFFFFFu},
};
// Measured here because the header declares the array without a length, so sizeof cannot be
// applied to it elsewhere.
const U32 gVirtualMapSize = sizeof(gVirtualMap) / sizeof(gVirtualMap[0]);
// Adding or removing a row stops the build until this number is changed with it.
static_assert(sizeof(gVirtualMap) / sizeof(gVirtualMap[0]) == 169, "169 object names");

// These are character codes, not event codes: createEventDescriptor passes them through
// Input::getKeyCode. It searches this table before gVirtualMap, so for a name in both, such as
// "comma", the keyboard mapping decides first and the fixed code is the fallback.
const AsciiMapEntry gAsciiMap[] = {
    {"space", 32},     {"doublequote", 34}, {"apostrophe", 39}, {"comma", 44},
    {"minus", 45},     {"period", 46},      {"backslash", 92},  {"grave", 96},
    {"super2", 178},   {"super3", 179},     {"acute", 180},     {"nomatch", 65535},
};
const U32 gAsciiMapSize = sizeof(gAsciiMap) / sizeof(gAsciiMap[0]);

namespace {

// The first row of that name before the end row, or null.
template <class Entry>
const Entry* findByName(const Entry* table, U32 rows, const char* name) {
  // The end row is left out, so the text "nomatch" is not found and its code cannot reach a
  // descriptor. Adding to i instead of subtracting from rows keeps a count of 0 from wrapping
  // round.
  for (U32 i = 0; i + 1 < rows; i++)
    if (!dStricmp(table[i].name, name))
      return &table[i];
  return nullptr;
}
const VirtualMapEntry* findVirtual(const char* name) {
  return findByName(gVirtualMap, gVirtualMapSize, name);
}
const AsciiMapEntry* findAscii(const char* name) {
  return findByName(gAsciiMap, gAsciiMapSize, name);
}

// The unsigned parameter makes characters from 0x80 up compare as 128 to 255 instead of as
// negative values. Blanks and control characters are refused.
bool printableKey(U8 c) { return (c >= 33 && c <= 126) || c == 0x91 || c == 0x92 || c >= 0xA0; }

}  // namespace

// Splits the text at its first blank, gathers modifiers from the left part and resolves the right
// part: a single character through the keyboard mapping, a longer name through the two tables.
// "shift-ctrl buttonA" gives modifiers 0x03 | 0x0C = 0x0F, type kButton and code 536. The
// descriptor may be partly written when the result is false, so its fields count only after true.
bool ActionMap::createEventDescriptor(const char* text, EventDescriptor* descriptor) {
  if (!text || !descriptor)
    return false;
  // A private copy is needed because the parsing below writes terminators into the text.
  char copy[260];
  dSprintf(copy, sizeof(copy), "%s", text);
  U8 modifiers = 0;
  char* objName = copy;
  // Without a blank the whole text is the object name: "shift" alone means the shift key, code 6,
  // and a lone "-" is not taken as a separator.
  if (char* blank = dStrchr(copy, ' ')) {
    *blank = 0;
    objName = blank + 1;
    // Cuts one word off at each dash; a word that matches no modifier is passed over without
    // failing the parse.
    for (char* word = copy; word;) {
      char* dash = dStrchr(word, '-');
      if (dash)
        *dash = 0;
      if (!dStricmp(word, "shift"))
        modifiers |= Shift;
      else if (!dStricmp(word, "ctrl"))
        modifiers |= Ctrl;
      else if (!dStricmp(word, "alt") || !dStricmp(word, "cmd"))
        modifiers |= Alt;
      else if (!dStricmp(word, "opt"))
        modifiers |= Opt;
      word = dash ? dash + 1 : nullptr;
    }
  }
  descriptor->modifiers = modifiers;
  const U8 first = U8(objName[0]);
  if (first && !objName[1]) {
    if (!printableKey(first))
      return false;
    const U16 key = Input::getKeyCode(first);
    descriptor->objType = kKey;
    // Codes 1 to 22 are named keys such as tab and escape, so a mapping result in that range is
    // not accepted for a printable character. Letters and digits then get their code by
    // arithmetic: 'a' and 'A' both give 33, '7' gives 7 + 23 = 30. Other characters fail.
    if (key > 22)
      descriptor->objCode = key;
    else if (isalpha(first))
      descriptor->objCode = U16(toupper(first) - 'A' + 33);
    else if (isdigit(first))
      descriptor->objCode = U16(first - '0' + 23);
    else
      return false;
    return true;
  }
  if (const AsciiMapEntry* a = findAscii(objName)) {
    const U16 key = Input::getKeyCode(a->code);
    // A result of 22 or less falls through to gVirtualMap, which has its own row for "space", for
    // example, with code 10.
    if (key > 22) {
      descriptor->objType = kKey;
      descriptor->objCode = key;
      return true;
    }
  }
  const VirtualMapEntry* v = findVirtual(objName);
  if (!v)
    return false;
  descriptor->objType = v->type;
  // The cast loses nothing: the largest code a search can return is 65534, as the end row is
  // excluded.
  descriptor->objCode = U16(v->code);
  return true;
}

// Matches by prefix, so "joystick2" gives type 3 and instance 2, and text after the prefix that is
// not a number gives instance 0. Both outputs stay untouched when the result is false.
bool ActionMap::getDeviceTypeAndInstance(const char* name, U32& type, U32& instance) {
  static const struct {
    const char* prefix;
    U32 type;
  } kDevices[] = {{"keyboard", KeyboardDevice},
                  {"mouse", MouseDevice},
                  {"joystick", JoystickDevice},
                  {"wiimote", WiiMoteDevice}};
  if (!name)
    return false;
  for (const auto& d : kDevices) {
    const dsize_t len = dStrlen(d.prefix);
    if (dStrnicmp(name, d.prefix, len))
      continue;
    type = d.type;
    const S32 n = name[len] ? dAtoi(name + len) : 0;
    instance = n < 0 ? 0 : U32(n);
    return true;
  }
  return false;
}

namespace {
// Shared by both getDeviceName forms; null marks an unknown type, which they report before
// touching the text.
const char* plainDeviceName(U32 type) {
  switch (type) {
    case ActionMap::KeyboardDevice: return "keyboard";
    case ActionMap::MouseDevice: return "mouse";
    case ActionMap::JoystickDevice: return "joystick";
    case ActionMap::WiiMoteDevice: return "wiimote";
    default: return nullptr;
  }
}
}  // namespace

bool ActionMap::getDeviceName(U32 type, U32 instance, char* text, U32 size) {
  const char* name = plainDeviceName(type);
  if (!name) {
    Con::errorf("ActionMap::getDeviceName: unknown device type specified, %d (inst: %d)",
                S32(type), S32(instance));
    return false;
  }
  // The keyboard's instance is not written, so its name always parses back as instance 0, while
  // "mouse0" keeps its number.
  if (type == KeyboardDevice)
    dSprintf(text, size, "%s", name);
  else
    dSprintf(text, size, "%s%d", name, S32(instance));
  return true;
}

bool ActionMap::getDeviceName(U32 type, char* text, U32 size) {
  const char* name = plainDeviceName(type);
  if (!name) {
    Con::errorf("ActionMap::getDeviceName: unknown device type specified, %d", S32(type));
    return false;
  }
  dSprintf(text, size, "%s", name);
  return true;
}

// An event may carry only the left or right bit, whereas descriptors carry whole pairs; widening
// makes the two comparable. For example, 0x84 becomes 0xCC.
U32 ActionMap::widenModifiers(U32 m) {
  const U32 pairs[] = {Shift, Ctrl, Alt, Opt};
  // The pairs share no bits, so widening one cannot set off another and their order does not
  // matter.
  for (U32 pair : pairs)
    if (m & pair)
      m |= pair;
  return m;
}

// After widening and masking only whole pairs remain, so the cases cover each combination except
// none. The trailing blank is where createEventDescriptor splits, and it reads "cmd" as Alt, so
// "cmd-opt " parses back to 0xF0.
const char* ActionMap::getModifierString(U32 modifiers) {
  switch (widenModifiers(modifiers) & 0xFF) {
    case 0x03: return "shift ";
    case 0x0C: return "ctrl ";
    case 0x0F: return "shift-ctrl ";
    case 0x30: return "alt ";
    case 0x33: return "shift-alt ";
    case 0x3C: return "ctrl-alt ";
    case 0x3F: return "shift-ctrl-alt ";
    case 0xC0: return "opt ";
    case 0xC3: return "shift-opt ";
    case 0xCC: return "ctrl-opt ";
    case 0xCF: return "shift-ctrl-opt ";
    case 0xF0: return "cmd-opt ";
    case 0xF3: return "cmd-shift-opt ";
    case 0xFC: return "cmd-ctrl-opt ";
    case 0xFF: return "cmd-shift-ctrl-opt ";
    default: return "";
  }
}

// The inverse of the arithmetic in createEventDescriptor: 35 gives "C" and 30 gives "7". Letters
// come out in upper case, which parses the same as lower case.
bool ActionMap::getKeyString(U32 code, char* text, U32 size) {
  if (code >= 33 && code <= 58) {
    dSprintf(text, size, "%c", char('A' + code - 33));
    return true;
  }
  if (code >= 23 && code <= 32) {
    dSprintf(text, size, "%c", char('0' + code - 23));
    return true;
  }
  for (U32 i = 0; i + 1 < gVirtualMapSize; i++) {
    if (gVirtualMap[i].code == code) {
      dSprintf(text, size, "%s", gVirtualMap[i].name);
      return true;
    }
  }
  Con::errorf("ActionMap::getKeyString: no string for action %d", S32(code));
  // Leaves an empty string for callers that ignore the result; the size check avoids writing into
  // a buffer of no bytes.
  if (size)
    text[0] = 0;
  return false;
}

// A code without a name yields "" even when modifiers are held, and getKeyString has then already
// printed its error line.
const char* ActionMap::buildActionString(const InputEvent* event) {
  char key[64];
  if (!event || !getKeyString(event->objInst, key, sizeof(key)))
    return "";
  // 96 bytes are ample: the longest modifier text has 19 characters and the longest table name,
  // "numpaddecimal", has 13.
  char* out = Con::getReturnBuffer(96);
  dSprintf(out, 96, "%s%s", getModifierString(event->modifier), key);
  return out;
}

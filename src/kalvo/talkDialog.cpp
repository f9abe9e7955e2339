// TalkDialog: reading a dialog file, the getters and the script methods (talkDialog.h).
#include "kalvo/talkDialog.h"

#include <tinyxml.h>

#include "console/console.h"
#include "console/consoleConstructor.h"
#include "kalvo/kalvoXml.h"
#include "platform/platform.h"

// Parses an XML conversation into fixed-size records and answers queries about the selected one.
// load starts each record from defaults and overwrites only what the file supplies. The getters
// all go through current(), which turns an index past the end into null, and they answer null with
// a default, so scripts get a usable value even before anything is loaded. The console methods
// pass script calls on to the object, converting numbers from and to text.
IMPLEMENT_CONOBJECT(TalkDialog);

namespace {

// Copies the attribute into a text field when it is present.
void copyAttribute(const TiXmlElement* e, const char* name, char* field) {
  // An absent attribute leaves the field as it was, which during load means the empty text of the
  // zeroed record.
  if (const char* value = e->Attribute(name))
    kalvoXmlCopy(field, TalkDialog::TextSize, value);
}

}  // namespace

TalkDialog::TalkDialog() : currentMonologue(0) {}

TalkDialog::~TalkDialog() {}

bool TalkDialog::load(const char* path) {
  TiXmlDocument doc(path);
  if (!kalvoXmlLoadFile(doc)) {
    kalvoXmlLoadFailed(doc, path);
    return false;
  }
  // Cleared only after the file has parsed: when a failed parse returns, the previous monologues
  // are still there, while a file without the root element leaves the list empty.
  monologues.clear();
  const TiXmlElement* root = doc.FirstChildElement("dialog");
  if (!root) {
    kalvoXmlBadFormat(path);
    return false;
  }
  for (const TiXmlElement* m = root->FirstChildElement("monologue"); m;
       m = m->NextSiblingElement("monologue")) {
    sMonologue mono;
    // Zeroing makes every text field an empty string. It has to come before the colour and read
    // factor are set, or it would wipe them.
    dMemset(&mono, 0, sizeof(mono));
    mono.color = ColorF{1.0f, 1.0f, 1.0f, 1.0f};
    mono.readFactor = 1.0f;
    copyAttribute(m, "background", mono.background);
    if (const TiXmlElement* t = m->FirstChildElement("text")) {
      copyAttribute(t, "portrait", mono.portrait);
      copyAttribute(t, "textid", mono.textID);
      copyAttribute(t, "voiceid", mono.voiceID);
      S32 r, g, b;
      // The three numbers are used only when all of them were read, so "255 128" keeps white,
      // while "255 128 0" becomes about 1, 0.502, 0.
      if (const char* color = t->Attribute("color");
          color && dSscanf(color, "%d %d %d", &r, &g, &b) == 3)
        mono.color = ColorF{F32(r) / 255.0f, F32(g) / 255.0f, F32(b) / 255.0f, 1.0f};
      F32 factor;
      if (const char* rf = t->Attribute("readfactor"); rf && dSscanf(rf, "%g", &factor) == 1)
        mono.readFactor = factor;
    }
    for (U32 i = 0; i < CharacterCount; i++) {
      char name[16];
      // The slot follows the number in the name, not the order in the file: a monologue with only
      // character_02 fills slot 2 and leaves the others empty.
      dSprintf(name, sizeof(name), "character_%02d", S32(i));
      if (const TiXmlElement* c = m->FirstChildElement(name)) {
        copyAttribute(c, "bitmap", mono.characters[i].bitmap);
        copyAttribute(c, "effect", mono.characters[i].effect);
      }
    }
    monologues.push_back(mono);
  }
  return true;
}

// The pointer leads into the vector's own storage, so neither it nor a text taken from it may be
// held across a load.
const TalkDialog::sMonologue* TalkDialog::current() const {
  return currentMonologue < monologues.size() ? &monologues[currentMonologue] : nullptr;
}

const char* TalkDialog::getCurrentBackground() const {
  const sMonologue* m = current();
  return m ? m->background : "";
}

const char* TalkDialog::getCurrentPortrait() const {
  const sMonologue* m = current();
  return m ? m->portrait : "";
}

const char* TalkDialog::getCurrentTextID() const {
  const sMonologue* m = current();
  return m ? m->textID : "";
}

const char* TalkDialog::getCurrentVoiceID() const {
  const sMonologue* m = current();
  return m ? m->voiceID : "";
}

const char* TalkDialog::getCurrentCharacterBitmap(S32 character) const {
  const sMonologue* m = current();
  // The index is signed and can come straight from script text, so negative values are rejected
  // too.
  return m && character >= 0 && character < S32(CharacterCount) ? m->characters[character].bitmap
                                                                 : "";
}

const char* TalkDialog::getCurrentCharacterEffect(S32 character) const {
  const sMonologue* m = current();
  return m && character >= 0 && character < S32(CharacterCount) ? m->characters[character].effect
                                                                 : "";
}

F32 TalkDialog::getCurrentReadFactor() const {
  const sMonologue* m = current();
  return m ? m->readFactor : 1.0f;
}

ColorF TalkDialog::getCurrentColor() const {
  const sMonologue* m = current();
  return m ? m->color : ColorF{1.0f, 1.0f, 1.0f, 1.0f};
}

// ---- Script methods ----------------------------------------------------------------------------

ConsoleMethod(TalkDialog, load, void, 3, 3, "") { object->load(argv[2]); }
ConsoleMethod(TalkDialog, getMonologueCount, S32, 2, 2, "") { return object->getMonologueCount(); }
ConsoleMethod(TalkDialog, setMonologueCurrent, void, 3, 3, "") {
  // Narrowing keeps the low 8 bits: 256 selects entry 0, and -1 becomes 255.
  object->setMonologueCurrent(U8(dAtoi(argv[2])));
}
ConsoleMethod(TalkDialog, getCurrentBackground, const char*, 2, 2, "") {
  return object->getCurrentBackground();
}
ConsoleMethod(TalkDialog, getCurrentPortrait, const char*, 2, 2, "") {
  return object->getCurrentPortrait();
}
ConsoleMethod(TalkDialog, getCurrentTextID, const char*, 2, 2, "") {
  return object->getCurrentTextID();
}
ConsoleMethod(TalkDialog, getCurrentVoiceID, const char*, 2, 2, "") {
  return object->getCurrentVoiceID();
}
ConsoleMethod(TalkDialog, getCurrentCharacterBitmap, const char*, 3, 3, "") {
  return object->getCurrentCharacterBitmap(dAtoi(argv[2]));
}
ConsoleMethod(TalkDialog, getCurrentCharacterEffect, const char*, 3, 3, "") {
  return object->getCurrentCharacterEffect(dAtoi(argv[2]));
}
ConsoleMethod(TalkDialog, getCurrentReadFactor, F32, 2, 2, "") {
  return object->getCurrentReadFactor();
}
ConsoleMethod(TalkDialog, getCurrentColor, const char*, 2, 2, "") {
  const ColorF c = object->getCurrentColor();
  char* out = Con::getReturnBuffer(64);
  // Components are written as stored, so a file colour of "255 128 0" reads back as "1.000000
  // 0.501961 0.000000 1.000000".
  dSprintf(out, 64, "%f %f %f %f", c.red, c.green, c.blue, c.alpha);
  return out;
}

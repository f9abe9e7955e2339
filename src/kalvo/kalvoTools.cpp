// KalvoTools: reading the tool file, the lookups and the script methods (kalvoTools.h).
#include "kalvo/kalvoTools.h"

#include <tinyxml.h>

#include "console/console.h"
#include "console/consoleConstructor.h"
#include "kalvo/kalvoXml.h"
#include "platform/platform.h"

// Turns an XML tool file into heap-allocated tools and answers script queries about them. A load
// parses the document first, then replaces the whole list, so a tool pointer obtained earlier,
// including the current one, does not outlive it. Scripts read texts and ids through the current
// tool, which they must pick again after each load, while the gameplay and visual lookups take a
// tool id and ignore that choice.
IMPLEMENT_CONOBJECT(KalvoTools);

namespace {

void deleteFields(KalvoTools::FieldList& list) {
  for (KalvoTools::Field* f : list)
    delete f;
  list.clear();
}

// One field for each `variable` child of the list element that has both attributes.
void readFields(const TiXmlElement* parent, const char* listName, KalvoTools::FieldList& list) {
  // The callback is a plain function pointer, so the lambda can't capture anything and the target
  // list travels through the context argument.
  kalvoXmlForEachVariable(parent, listName, [](const char* key, const char* value, void* context) {
    KalvoTools::Field* f = new KalvoTools::Field;
    // A 70-character key is stored as its first 63, so a later lookup with all 70 finds nothing.
    kalvoXmlCopy(f->key, sizeof(f->key), key);
    kalvoXmlCopy(f->value, sizeof(f->value), value);
    static_cast<KalvoTools::FieldList*>(context)->push_back(f);
  }, &list);
}

const char* findValue(const KalvoTools::FieldList& list, const char* key) {
  for (const KalvoTools::Field* f : list)
    if (dStricmp(f->key, key) == 0)
      return f->value;
  // An unknown key gives the same result as a key stored with an empty value.
  return "";
}

}  // namespace

// The vectors hold raw pointers, so the fields must be deleted here; deleting a tool then frees
// everything it owns.
KalvoTools::Tool::~Tool() {
  deleteFields(gameplay);
  deleteFields(visual);
}

KalvoTools::KalvoTools() : current(nullptr) {}

KalvoTools::~KalvoTools() { clear(); }

void KalvoTools::clear() {
  for (Tool* t : tools)
    delete t;
  tools.clear();
  current = nullptr;
}

bool KalvoTools::load(const char* path) {
  TiXmlDocument doc;
  if (!kalvoXmlLoadFile(doc, path)) {
    kalvoXmlLoadFailed(doc, path);
    return false;
  }
  // Comes after the parse, so a document that fails to load leaves the previous tools in place,
  // whereas a missing root leaves the store empty.
  clear();
  const TiXmlElement* root = doc.FirstChildElement("tools");
  if (!root) {
    kalvoXmlBadFormat(path);
    return false;
  }
  for (const TiXmlElement* e = root->FirstChildElement("tool"); e;
       e = e->NextSiblingElement("tool")) {
    Tool* tool = new Tool;
    // kalvoXmlTextID leaves its target untouched when the element has no text, so both ids need a
    // starting value.
    tool->nameID = tool->descID = 0;
    kalvoXmlCopy(tool->id, sizeof(tool->id), e->Attribute("id"));
    kalvoXmlTextID(e, "name", tool->nameID);
    kalvoXmlTextID(e, "description", tool->descID);
    kalvoXmlCopy(tool->icon, sizeof(tool->icon), kalvoXmlText(e, "icon"));
    kalvoXmlCopy(tool->hint, sizeof(tool->hint), kalvoXmlText(e, "hint"));
    kalvoXmlCopy(tool->wiimote, sizeof(tool->wiimote), kalvoXmlText(e, "wiimote"));
    readFields(e, "gameplay", tool->gameplay);
    readFields(e, "visual", tool->visual);
    tools.push_back(tool);
  }
  Con::printf("[Kalvo] Loaded '%s' tools", path);
  return true;
}

KalvoTools::Tool* KalvoTools::findTool(const char* id) const {
  for (Tool* t : tools)
    if (dStricmp(t->id, id) == 0)
      return t;
  return nullptr;
}

const char* KalvoTools::getToolGameplay(const char* id, const char* key) const {
  const Tool* tool = findTool(id);
  return tool ? findValue(tool->gameplay, key) : "";
}

const char* KalvoTools::getToolVisual(const char* id, const char* key) const {
  const Tool* tool = findTool(id);
  return tool ? findValue(tool->visual, key) : "";
}

// ---- Script methods ----------------------------------------------------------------------------

namespace {

// Copies the value into a console return buffer, so the script's result does not point into a
// field that a later load deletes.
const char* valueResult(const char* value) {
  char* out = Con::getReturnBuffer(KalvoTools::ValueSize);
  dSprintf(out, KalvoTools::ValueSize, "%s", value);
  return out;
}

}  // namespace

ConsoleMethod(KalvoTools, load, void, 3, 3, "") { object->load(argv[2]); }
ConsoleMethod(KalvoTools, setToolCurrent, bool, 2, 3, "") {
  // Calling without an id deselects; an unknown id does too, and both return false.
  object->current = argc > 2 ? object->findTool(argv[2]) : nullptr;
  return object->current != nullptr;
}
ConsoleMethod(KalvoTools, getToolNameID, S32, 2, 2, "") {
  return object->current ? object->current->nameID : 0;
}
ConsoleMethod(KalvoTools, getToolDescID, S32, 2, 2, "") {
  return object->current ? object->current->descID : 0;
}
ConsoleMethod(KalvoTools, getToolIcon, const char*, 2, 2, "") {
  return object->current ? object->current->icon : "";
}
ConsoleMethod(KalvoTools, getToolHint, const char*, 2, 2, "") {
  return object->current ? object->current->hint : "";
}
ConsoleMethod(KalvoTools, getToolWiimote, const char*, 2, 2, "") {
  return object->current ? object->current->wiimote : "";
}
ConsoleMethod(KalvoTools, getToolGameplay, const char*, 4, 4, "") {
  return valueResult(object->getToolGameplay(argv[2], argv[3]));
}
ConsoleMethod(KalvoTools, getToolVisual, const char*, 4, 4, "") {
  return valueResult(object->getToolVisual(argv[2], argv[3]));
}

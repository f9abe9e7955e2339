// KalvoOrder: the records of an order and the reading of order, task and step files
// (kalvoOrder.h). The run-time operations and script methods are in kalvoOrderMethods.cpp.
#include "kalvo/kalvoOrder.h"

#include <tinyxml.h>

#include "console/console.h"
#include "kalvo/kalvoXml.h"
#include "platform/memory.h"
#include "platform/platform.h"

// Builds an order in memory from a three-level chain of XML files: an order file names task files,
// and each of those names step files. load picks the order file from a fixed table and calls
// loadTask for each task entry, which calls loadStep for each step entry; a failure at any level
// returns false up the chain. Each file is parsed into a local document that dies with its
// function, so the records keep their own copies of texts. Those records form a tree owned from
// the order downwards, and clear empties its task list before each load.
IMPLEMENT_CONOBJECT(KalvoOrder);

// A row's position is the orderID that load assigns, so inserting or reordering rows changes the
// ids of the rows after it. The last column becomes isDuel.
const KalvoOrder::Building KalvoOrder::BUILDINGS[BuildingCount] = {
    {"theater", "kalvo.game/data/encargos/theater.xml", false},
    {"oldhome", "kalvo.game/data/encargos/oldhome.xml", false},
    {"ghost", "kalvo.game/data/encargos/ghost.xml", false},
    {"park", "kalvo.game/data/encargos/park.xml", false},
    {"museum", "kalvo.game/data/encargos/museum.xml", false},
    {"amusement", "kalvo.game/data/encargos/amusement.xml", false},
    {"mansion", "kalvo.game/data/encargos/mansion.xml", false},
    {"tvshow", "kalvo.game/data/encargos/tvshow.xml", false},
    {"space", "kalvo.game/data/encargos/space.xml", false},
    {"joe", "kalvo.game/data/encargos/joe.xml", true},
    {"dudezer", "kalvo.game/data/encargos/dudezer.xml", true},
    {"dinamo", "kalvo.game/data/encargos/dinamo.xml", true},
    {"multi", "kalvo.game/data/encargos/multi.xml", false},
    {"historic", "kalvo.game/data/encargos/historic.xml", false},
};

const char* const KalvoOrder::platformSuffix = "_wii";

namespace {

// Takes the pointer by reference and nulls it, so a field can be released or replaced again
// without a double free.
void freeText(char*& text) {
  if (text)
    dFree(text);
  text = nullptr;
}

// Replaces text by a copy of the child's text; a child without text leaves it.
void copyText(const TiXmlElement* parent, const char* child, char*& text) {
  if (const char* t = kalvoXmlText(parent, child)) {
    freeText(text);
    // The text found belongs to the XML document, so it is duplicated; the copy is released later
    // with dFree through freeText.
    text = dStrdup(t);
  }
}

void deleteFields(KalvoOrder::FieldList& list) {
  for (KalvoOrder::Field* f : list)
    delete f;
  list.clear();
}

// Appends a field for each `variable` child of the list element that has both attributes;
// a variable without key or value is skipped.
void readFields(const TiXmlElement* parent, const char* listName, KalvoOrder::FieldList& list) {
  // The lambda captures nothing, so the list travels through the context pointer and is cast back
  // inside.
  kalvoXmlForEachVariable(parent, listName, [](const char* key, const char* value, void* context) {
    KalvoOrder::Field* f = new KalvoOrder::Field;
    f->key = dStrdup(key);
    f->value = dStrdup(value);
    static_cast<KalvoOrder::FieldList*>(context)->push_back(f);
  }, &list);
}

// "r g b" on the 0-255 scale, each divided by 255 without clamping, alpha 1; fewer than three
// numbers give white.
ColorF readColor(const char* text) {
  S32 r, g, b;
  // "255 128 0" gives 1.0, about 0.502 and 0.0. Null text, as from a missing colour attribute,
  // takes the white path below.
  if (text && dSscanf(text, "%d %d %d", &r, &g, &b) == 3)
    return ColorF{F32(r) / 255.0f, F32(g) / 255.0f, F32(b) / 255.0f, 1.0f};
  return ColorF{1.0f, 1.0f, 1.0f, 1.0f};
}

// Loads kalvo.game/data/<fileName> into doc and gives its root element `rootName`; a file that
// does not load, or has no such root, stops as every data reader does and gives null.
const TiXmlElement* loadDataFile(TiXmlDocument& doc, const char* fileName, const char* rootName) {
  // The returned element points into doc, which is why the caller supplies the document and must
  // keep it alive while reading from the root.
  char path[KalvoOrder::PathSize];
  dSprintf(path, sizeof(path), "kalvo.game/data/%s", fileName);
  if (!kalvoXmlLoadFile(doc, path)) {
    kalvoXmlLoadFailed(doc, fileName);
    return nullptr;
  }
  const TiXmlElement* root = doc.FirstChildElement(rootName);
  if (!root)
    kalvoXmlBadFormat(fileName);
  return root;
}

}  // namespace

KalvoOrder::Field::~Field() {
  freeText(key);
  freeText(value);
}

KalvoOrder::Video::~Video() {
  freeText(video);
  freeText(subtitle);
  freeText(dialog);
}

KalvoOrder::Step::~Step() {
  freeText(tool);
  freeText(listName);
  deleteFields(visual);
  deleteFields(gameplay);
  deleteFields(sounds);
}

// Deleting a task releases its whole subtree: each step's destructor frees its own texts and field
// lists.
KalvoOrder::Task::~Task() {
  freeText(character);
  freeText(backgroundBefore);
  freeText(backgroundAfter);
  freeText(renderBefore);
  freeText(renderAfter);
  for (Step* s : steps)
    delete s;
}

// The two video records live as long as the order, so load can write into them without a null
// check.
KalvoOrder::KalvoOrder()
    : nameID(0), descID(0), taskCompletedDescID(0), taskTimeoutDescID(0), opening(new Video),
      ending(new Video), isDuel(false), orderID(0), currentTask(0), currentStep(0) {}

KalvoOrder::~KalvoOrder() {
  clear();
  delete opening;
  delete ending;
}

void KalvoOrder::clear() {
  for (Task* t : tasks)
    delete t;
  tasks.clear();
  nameID = descID = taskCompletedDescID = taskTimeoutDescID = 0;
  isDuel = false;
  orderID = 0;
  currentTask = currentStep = 0;
}

U32 KalvoOrder::totalStepCount() const {
  U32 n = 0;
  for (const Task* t : tasks)
    n += t->steps.size();
  return n;
}

// Needs the task's steps already loaded. Steps whose "time" fields are 30 and 45 give a task time
// of 75; a step with no such field adds nothing. The key is matched without regard to case.
void KalvoOrder::calculateTaskTime(Task* task) {
  task->time = 0;
  for (Step* s : task->steps)
    for (const Field* f : s->gameplay)
      if (dStricmp(f->key, "time") == 0) {
        s->time = dAtoi(f->value);
        task->time += s->time;
      }
}

bool KalvoOrder::load(const char* name) {
  clear();
  const Building* building = nullptr;
  for (const Building& b : BUILDINGS)
    if (dStricmp(name, b.name) == 0) {
      building = &b;
      break;
    }
  if (!building) {
    char message[1024];
    dSprintf(message, sizeof(message), "Could not load '%s'.\n", name);
    Con::errorf("%s", message);
    Platform::AlertOK("Error", message);
    kalvoDataExit(1);
    return false;
  }

  TiXmlDocument doc;
  const bool loaded = kalvoXmlLoadFile(doc, building->file);
  // Pointer subtraction yields the row index: "joe" gives orderID 9 with isDuel true. Both are set
  // even when the file then fails to load.
  orderID = U8(building - BUILDINGS);
  isDuel = building->duel;
  if (!loaded) {
    kalvoXmlLoadFailed(doc, name);
    return false;
  }
  const TiXmlElement* root = doc.FirstChildElement("order");
  if (!root) {
    kalvoXmlBadFormat(name);
    return false;
  }
  // The building element is optional, but when present it must match the requested name, ignoring
  // case, which catches a table row that points at another building's file.
  if (const char* named = kalvoXmlText(root, "building"); named && dStricmp(named, name) != 0) {
    Con::printf("Bad building '%s'", name);
    Platform::AlertOK("Error", "Bad building");
    kalvoDataExit(1);
    return false;
  }

  kalvoXmlTextID(root, "name", nameID);
  kalvoXmlTextID(root, "description", descID);
  const char* const videoNames[2] = {"opening", "ending"};
  Video* const videos[2] = {opening, ending};
  for (U32 i = 0; i < 2; i++)
    if (const TiXmlElement* v = root->FirstChildElement(videoNames[i])) {
      copyText(v, "video", videos[i]->video);
      copyText(v, "subtitle", videos[i]->subtitle);
      copyText(v, "dialog", videos[i]->dialog);
    }
  if (const TiXmlElement* c = root->FirstChildElement("character")) {
    kalvoXmlTextID(c, "task_completed_description", taskCompletedDescID);
    kalvoXmlTextID(c, "task_timeout_description", taskTimeoutDescID);
  }
  if (const TiXmlElement* list = root->FirstChildElement("tasks"))
    for (const TiXmlElement* e = list->FirstChildElement("task"); e;
         e = e->NextSiblingElement("task")) {
      const char* fileName = e->GetText();
      if (!fileName)
        continue;  // a task element without a file name names nothing to read
      // Until push_back the task is owned only by this loop, so a failed loadTask must delete it
      // here; that also frees the steps it had already gathered. Tasks appended earlier stay in
      // the list until the next clear.
      Task* task = new Task;
      if (!loadTask(fileName, task)) {
        delete task;
        return false;
      }
      calculateTaskTime(task);
      tasks.push_back(task);
    }

  Con::printf("[Kalvo] Loaded '%s' with %d tasks and %d steps", name, S32(tasks.size()),
              S32(totalStepCount()));
  return true;
}

bool KalvoOrder::loadTask(const char* fileName, Task* task) {
  TiXmlDocument doc;
  const TiXmlElement* root = loadDataFile(doc, fileName, "task");
  if (!root)
    return false;
  task->currentDesc = 0;
  kalvoXmlTextID(root, "name", task->nameID);
  if (const char* score = kalvoXmlText(root, "score"))
    task->score = dAtoi(score);

  if (const TiXmlElement* briefing = root->FirstChildElement("briefing")) {
    copyText(briefing, "character", task->character);
    if (const TiXmlElement* list = briefing->FirstChildElement("descriptions")) {
      U32 n = 0;
      for (const TiXmlElement* d = list->FirstChildElement("description"); d && n < DescCount;
           d = d->NextSiblingElement("description"), n++) {
        // The element's text is the name of a console variable, and the number stored is that
        // variable's value.
        if (const char* id = d->GetText())
          task->descIDs[n] = Con::getIntVariable(id, 0);
        // n advances even for a description without text, so a colour and an id at the same index
        // come from the same element. The DescCount test in the loop keeps both arrays in bounds,
        // and further descriptions are ignored.
        task->descColors[n] = readColor(d->Attribute("color"));
      }
    }
    copyText(briefing, "background_before", task->backgroundBefore);
    copyText(briefing, "background_after", task->backgroundAfter);
    copyText(briefing, "render_before", task->renderBefore);
    copyText(briefing, "render_after", task->renderAfter);
  }

  if (const TiXmlElement* list = root->FirstChildElement("steps"))
    for (const TiXmlElement* e = list->FirstChildElement("step"); e;
         e = e->NextSiblingElement("step")) {
      const char* stepName = e->GetText();
      if (!stepName)
        continue;
      // Ownership works as for tasks in load: the step joins the task only once fully read, and is
      // deleted here otherwise.
      Step* step = new Step;
      if (!loadStep(stepName, step)) {
        delete step;
        return false;
      }
      task->steps.push_back(step);
    }
  return true;
}

bool KalvoOrder::loadStep(const char* fileName, Step* step) {
  TiXmlDocument doc;
  const TiXmlElement* root = loadDataFile(doc, fileName, "step");
  if (!root)
    return false;
  copyText(root, "tool", step->tool);
  readFields(root, "visual", step->visual);
  // These fields stay as key and value text; calculateTaskTime later looks among them for the
  // step's time.
  readFields(root, "gameplay", step->gameplay);
  readFields(root, "sounds", step->sounds);
  return true;
}

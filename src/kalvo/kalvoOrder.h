// KalvoOrder: one work order of the game in memory, read from three kinds of XML file on the disc
// (kalvoXml.h reads them): the building's order file ("kalvo.game/data/encargos/<building>.xml",
// root `order`), the task files it lists and the step files each task lists (names relative to
// "kalvo.game/data/", roots `task` and `step`).
//
// Text ids: where a file gives a text id, the element's text names a script global variable and
// the id is that variable's integer value when the file is read (0 when unset), so scripts set
// those variables before loading.
//
// Ownership: the order owns its two video records (never absent) and its tasks; a task owns its
// texts and steps; a step its texts and key/value fields. Texts are heap copies (dStrdup) or null
// for "not given", which scripts see as "".
//
// Cursors (8 bits each, so only the first 256 tasks and steps can be selected): the current task
// is tasks[currentTask] when that index is below the count; the current step is
// steps[currentStep] of the current task, likewise; a task's current description exists while
// currentDesc < 5 and its id there is not 0.
//
// Every reading failure ends the program (kalvoXml.h). Under a test's exit hook the readers return
// false instead, and what was read so far stays until the next load, clear or the destructor.
//
// The script methods and the run-time operations are in kalvoOrderMethods.cpp. Main thread only.
#ifndef KALVO_KALVO_KALVOORDER_H
#define KALVO_KALVO_KALVOORDER_H

#include "console/simBase.h"
#include "core/stream.h"
#include "core/tVector.h"

class KalvoOrder : public SimObject {
  typedef SimObject Parent;

public:
  enum : U32 {
    DescCount = 5,        // descriptions a task keeps
    PathSize = 128,       // "kalvo.game/data/<name>", cut to 127 characters
    LookupSize = 128,     // a step lookup's key with its platform suffix, and its result
    TaskListSize = 512,   // getTaskList's result
    BuildingCount = 14,
  };

  struct Building {
    const char* name;
    const char* file;
    bool duel;
  };
  // The buildings in order: the order id is the position, names compare without case.
  static const Building BUILDINGS[BuildingCount];
  // The key suffix of this console's own step values ("scale_wii" wins over "scale").
  static const char* const platformSuffix;

  struct Field {
    char* key = nullptr;
    char* value = nullptr;
    ~Field();
  };
  typedef Vector<Field*> FieldList;

  struct Video {
    char* video = nullptr;     // movie file name
    char* subtitle = nullptr;  // subtitle file name
    char* dialog = nullptr;    // talk-dialog file name
    ~Video();
  };

  struct Step {
    char* tool = nullptr;
    char* listName = nullptr;  // no file gives it; only getTaskList reads it
    S32 time = 0;              // the last gameplay "time" value, 0 without one
    FieldList visual;
    FieldList gameplay;
    FieldList sounds;
    ~Step();
  };

  struct Task {
    S32 nameID = 0;
    S32 score = 0;
    char* character = nullptr;
    char* backgroundBefore = nullptr;
    char* backgroundAfter = nullptr;
    char* renderBefore = nullptr;
    char* renderAfter = nullptr;
    S32 descIDs[DescCount] = {};          // 0 ends the descriptions
    ColorF descColors[DescCount] = {};    // a place no description filled stays 0, 0, 0, 0
    U8 currentDesc = 0;
    S32 time = 0;                         // the sum of the steps' times
    Vector<Step*> steps;
    ~Task();
  };

  S32 nameID;
  S32 descID;
  S32 taskCompletedDescID;
  S32 taskTimeoutDescID;
  Video* opening;
  Video* ending;
  Vector<Task*> tasks;
  bool isDuel;
  U8 orderID;
  U8 currentTask;
  U8 currentStep;

  KalvoOrder();
  ~KalvoOrder() override;
  DECLARE_CONOBJECT(KalvoOrder);

  // Reads the order of a building (name without case): clear, the building's file, its tasks
  // with their steps, then the line "[Kalvo] Loaded '<name>' with <n> tasks and <m> steps".
  // Opening and ending names the file does not give keep their values.
  bool load(const char* name);
  // Deletes the tasks and zeroes the ids, the duel flag, the order id and both cursors; the
  // opening and ending names stay.
  void clear();
  // Fill a zeroed task (with its steps) or step from the file named as in the files.
  bool loadTask(const char* fileName, Task* task);
  bool loadStep(const char* fileName, Step* step);
  // The steps' times from their gameplay "time" fields (the last one counts for the step; every
  // one adds to the task).
  static void calculateTaskTime(Task* task);

  // ---- run time (kalvoOrderMethods.cpp) ----
  Task* getCurrentTask() const;
  Step* getCurrentStep() const;
  // The cursor rules: the low 8 bits of the index, clamped to the count - 1 (255 with none).
  void setTaskCurrent(S32 index);
  void setStepCurrent(S32 index);
  // True while the current task's current description exists.
  bool hasCurrentDesc() const;
  void advanceTaskDescID();
  // The value of key in one of the current step's lists: the last field named key + "_wii"
  // (without case) when there is one, else the last field named key, else "". Not cut.
  const char* lookupStep(const FieldList Step::*list, const char* key) const;
  // The current task's steps' list names joined by single spaces, cut to out's 512 bytes.
  void getTaskList(char* out, U32 outSize) const;
  // Build orders out of single files; false when a read stopped (test hook only).
  bool createTask(const char* fileName);
  bool addTask(const char* fileName);
  bool createStep(const char* fileName);
  bool addStep(const char* fileName);
  // Reorders the current task's steps: each pick takes index floor(r * (n - 1) + 0.5) of the n
  // left, r drawn from draw (the platform's generator unless a test gives its own).
  void shuffleSteps(F32 (*draw)() = nullptr);
  // The steps of all tasks together.
  U32 totalStepCount() const;
};

#endif

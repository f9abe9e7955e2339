// KalvoOrder at run time: the three cursors, the step lookups, orders built from single files,
// the shuffle, and the 43 script methods (kalvoOrder.h). Integer arguments are read with dAtoi;
// an index keeps its low 8 bits before the range rules.
#include <math.h>

#include "console/console.h"
#include "console/consoleConstructor.h"
#include "kalvo/kalvoOrder.h"
#include "platform/platform.h"

// Nearly everything here works on one current task and, inside it, one current step, reached
// through two getters that turn a stored index into a pointer or null. The getters compare the
// index with the list's size at each use, so a cursor left over after the lists change gives null,
// and most script methods turn that null into a default answer. Orders built from single files
// take a new task or step in only after its file has been read, and then work out the task's time
// again. After createTask or createStep both cursors are 0, so the new task is current and addStep
// can follow at once.
KalvoOrder::Task* KalvoOrder::getCurrentTask() const {
  return currentTask < tasks.size() ? tasks[currentTask] : nullptr;
}

KalvoOrder::Step* KalvoOrder::getCurrentStep() const {
  const Task* task = getCurrentTask();
  // The task test comes first because the step cursor means nothing without a task; a task with no
  // steps also gives null.
  return task && currentStep < task->steps.size() ? task->steps[currentStep] : nullptr;
}

void KalvoOrder::setTaskCurrent(S32 index) {
  currentTask = U8(index);
  // With three tasks, -1 becomes 255 and then 2, while 256 becomes 0 and stays there. With no
  // tasks the size minus one wraps to 255, which getCurrentTask answers with null.
  if (currentTask >= tasks.size())
    currentTask = U8(tasks.size() - 1);
  // Selecting a task starts its descriptions again, even when it was already the current one. The
  // step cursor is not touched, so it applies to the new task until setStepCurrent is called.
  if (Task* task = getCurrentTask())
    task->currentDesc = 0;
}

void KalvoOrder::setStepCurrent(S32 index) {
  const Task* task = getCurrentTask();
  // Without a current task the step cursor keeps its old value.
  if (!task)
    return;
  currentStep = U8(index);
  if (currentStep >= task->steps.size())
    currentStep = U8(task->steps.size() - 1);
}

bool KalvoOrder::hasCurrentDesc() const {
  const Task* task = getCurrentTask();
  // The order of the tests matters: currentDesc can be 5, one past the array, so it is checked
  // before it is used as an index.
  return task && task->currentDesc < DescCount && task->descIDs[task->currentDesc] != 0;
}

void KalvoOrder::advanceTaskDescID() {
  // With two descriptions the index goes 0, 1, 2 and stays at 2, where the id is 0. With all five
  // filled it stops at 5.
  if (hasCurrentDesc())
    getCurrentTask()->currentDesc++;
}

const char* KalvoOrder::lookupStep(const FieldList Step::*list, const char* key) const {
  const Step* step = getCurrentStep();
  if (!step)
    return "";
  char platformKey[LookupSize];
  dSprintf(platformKey, sizeof(platformKey), "%s%s", key, platformSuffix);
  const char* plain = nullptr;
  const char* platform = nullptr;
  // The list is walked to its end so that a later duplicate replaces an earlier one, and the two
  // kinds of match are kept apart so that their order in the file does not matter. With "scale" =
  // 1 after "scale_wii" = 2 the answer is still 2.
  for (const Field* f : step->*list) {
    if (dStricmp(f->key, key) == 0)
      plain = f->value;
    else if (dStricmp(f->key, platformKey) == 0)
      platform = f->value;
  }
  // The result points into the step's own field, so it lasts only as long as that step. A platform
  // field without a value falls back to the plain one.
  return platform ? platform : plain ? plain : "";
}

void KalvoOrder::getTaskList(char* out, U32 outSize) const {
  // Terminated first, so that the caller gets "" when there is no current task.
  out[0] = '\0';
  const Task* task = getCurrentTask();
  if (!task)
    return;
  U32 length = 0;
  for (U32 i = 0; i < task->steps.size() && length + 1 < outSize; i++) {
    const char* name = task->steps[i]->listName;
    // The space goes before each step but the first, even for a step without a name: names a,
    // none, b give "a", two spaces, "b".
    const S32 n = dSprintf(out + length, outSize - length, "%s%s", i ? " " : "", name ? name : "");
    // The returned count may exceed the room left. With 512 bytes, length 500 and a count of 20,
    // length becomes 511 and the loop ends. A negative count leaves length unchanged.
    length = n < 0 ? length : length + U32(n) < outSize ? length + U32(n) : outSize - 1;
  }
}

bool KalvoOrder::createTask(const char* fileName) {
  // The old tasks go before the file is read, so a failed read leaves the order without tasks.
  clear();
  return addTask(fileName);
}

// Appends at the end without moving the task cursor. The task joins the list only when complete,
// so on failure it is still owned here and deleted here.
bool KalvoOrder::addTask(const char* fileName) {
  Task* task = new Task;
  if (!loadTask(fileName, task)) {
    delete task;
    return false;
  }
  calculateTaskTime(task);
  tasks.push_back(task);
  return true;
}

bool KalvoOrder::createStep(const char* fileName) {
  clear();
  Task* task = new Task;
  Step* step = new Step;
  if (!loadStep(fileName, step)) {
    // The step is not yet in the task's list, so each has to be deleted on its own.
    delete step;
    delete task;
    return false;
  }
  task->steps.push_back(step);
  calculateTaskTime(task);
  // This task holds only the step and its time; its ids, score and texts keep their empty
  // defaults.
  tasks.push_back(task);
  return true;
}

bool KalvoOrder::addStep(const char* fileName) {
  Task* task = getCurrentTask();
  // Nothing is read here, and the answer is true because false is kept for a stopped read.
  if (!task)
    return true;
  Step* step = new Step;
  if (!loadStep(fileName, step)) {
    delete step;
    return false;
  }
  task->steps.push_back(step);
  // The task's time is a stored sum, so it must be redone whenever a step joins.
  calculateTaskTime(task);
  return true;
}

// Only the step pointers move, so ownership and the task's time stay the same. The step cursor
// keeps its index and may therefore name a different step afterwards.
void KalvoOrder::shuffleSteps(F32 (*draw)()) {
  Task* task = getCurrentTask();
  if (!task)
    return;
  if (!draw)
    draw = Platform::getRandom;
  Vector<Step*> picked;
  picked.reserve(task->steps.size());
  while (U32 n = task->steps.size()) {
    const F32 r = draw();
    // Rounds to the nearest index. With n = 4, r = 0.1 gives floor(0.8) = 0, r = 0.5 gives
    // floor(2.0) = 2 and r = 0.9 gives floor(3.2) = 3.
    U32 i = U32(S32(floorf(r * F32(n - 1) + 0.5f)));
    if (i >= n)  // r is at most 1, which gives n - 1; anything else stays inside too
      i = n - 1;
    picked.push_back(task->steps[i]);
    task->steps.erase(i);
  }
  // The loop above has emptied the task's list, so appending restores every step once, in the
  // order picked.
  for (Step* s : picked)
    task->steps.push_back(s);
}

// ---- Script methods ----------------------------------------------------------------------------

namespace {

const char* text(const char* t) { return t ? t : ""; }

// A lookup's value in a 128-byte result (a longer value is cut to 127 characters).
const char* lookupResult(const KalvoOrder* order, const KalvoOrder::FieldList KalvoOrder::Step::*list,
                         const char* key) {
  // The copy keeps the script's result apart from the field, which a later load or clear deletes.
  char* out = Con::getReturnBuffer(KalvoOrder::LookupSize);
  dSprintf(out, KalvoOrder::LookupSize, "%s", order->lookupStep(list, key));
  return out;
}

}  // namespace

ConsoleMethod(KalvoOrder, load, void, 3, 3, "") { object->load(argv[2]); }
ConsoleMethod(KalvoOrder, clear, void, 2, 2, "") { object->clear(); }
ConsoleMethod(KalvoOrder, getOrderID, S32, 2, 2, "") { return object->orderID; }
ConsoleMethod(KalvoOrder, getNameID, S32, 2, 2, "") { return object->nameID; }
ConsoleMethod(KalvoOrder, getDescID, S32, 2, 2, "") { return object->descID; }
ConsoleMethod(KalvoOrder, getTaskCompletedDescID, S32, 2, 2, "") {
  return object->taskCompletedDescID;
}
ConsoleMethod(KalvoOrder, getTaskTimeoutDescID, S32, 2, 2, "") {
  return object->taskTimeoutDescID;
}
ConsoleMethod(KalvoOrder, isDuel, bool, 2, 2, "") { return object->isDuel; }
ConsoleMethod(KalvoOrder, getOpeningVideo, const char*, 2, 2, "") {
  return text(object->opening->video);
}
ConsoleMethod(KalvoOrder, getOpeningSubtitle, const char*, 2, 2, "") {
  return text(object->opening->subtitle);
}
ConsoleMethod(KalvoOrder, getOpeningDialog, const char*, 2, 2, "") {
  return text(object->opening->dialog);
}
ConsoleMethod(KalvoOrder, getEndingVideo, const char*, 2, 2, "") {
  return text(object->ending->video);
}
ConsoleMethod(KalvoOrder, getEndingSubtitle, const char*, 2, 2, "") {
  return text(object->ending->subtitle);
}
ConsoleMethod(KalvoOrder, getEndingDialog, const char*, 2, 2, "") {
  return text(object->ending->dialog);
}
ConsoleMethod(KalvoOrder, getTaskCount, S32, 2, 2, "") { return S32(object->tasks.size()); }
// Gives the raw cursor, so it can be 255 after a selection in an order without tasks.
ConsoleMethod(KalvoOrder, getTaskID, S32, 2, 2, "") { return object->currentTask; }
ConsoleMethod(KalvoOrder, setTaskCurrent, void, 3, 3, "") {
  object->setTaskCurrent(dAtoi(argv[2]));
}
ConsoleMethod(KalvoOrder, getTaskNameID, S32, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  // -1 marks a missing task, since 0 is already the id of an unset script variable.
  return task ? task->nameID : -1;
}
ConsoleMethod(KalvoOrder, getTaskScore, S32, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  return task ? task->score : -1;
}
ConsoleMethod(KalvoOrder, getTaskCharacter, const char*, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  return task ? text(task->character) : "";
}
ConsoleMethod(KalvoOrder, getTaskTime, S32, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  return task ? task->time : 0;
}
ConsoleMethod(KalvoOrder, getTaskDescCount, S32, 2, 2, "") {
  // This says whether a description is left to show, not how many, so a script can repeat reading
  // and advancing until it gives 0.
  return object->hasCurrentDesc() ? 1 : 0;
}
ConsoleMethod(KalvoOrder, getTaskDescColor, const char*, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  // Only the index is checked, not the id: past the last description but below 5 the colour is
  // four zeros, and at 5 the answer is "".
  if (!task || task->currentDesc >= KalvoOrder::DescCount)
    return "";
  const ColorF& c = task->descColors[task->currentDesc];
  char* out = Con::getReturnBuffer(64);
  dSprintf(out, 64, "%f %f %f %f", c.red, c.green, c.blue, c.alpha);
  return out;
}
ConsoleMethod(KalvoOrder, getTaskDescID, S32, 2, 2, "") {
  return object->hasCurrentDesc()
             ? object->getCurrentTask()->descIDs[object->getCurrentTask()->currentDesc]
             : 0;
}
ConsoleMethod(KalvoOrder, advanceTaskDescID, void, 2, 2, "") { object->advanceTaskDescID(); }
ConsoleMethod(KalvoOrder, getTaskList, const char*, 2, 2, "") {
  char* out = Con::getReturnBuffer(KalvoOrder::TaskListSize);
  object->getTaskList(out, KalvoOrder::TaskListSize);
  return out;
}
ConsoleMethod(KalvoOrder, getTaskBackgroundBefore, const char*, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  return task ? text(task->backgroundBefore) : "";
}
ConsoleMethod(KalvoOrder, getTaskBackgroundAfter, const char*, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  return task ? text(task->backgroundAfter) : "";
}
ConsoleMethod(KalvoOrder, getTaskRenderBefore, const char*, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  return task ? text(task->renderBefore) : "";
}
ConsoleMethod(KalvoOrder, getTaskRenderAfter, const char*, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  return task ? text(task->renderAfter) : "";
}
ConsoleMethod(KalvoOrder, getStepCount, S32, 2, 2, "") {
  const KalvoOrder::Task* task = object->getCurrentTask();
  return task ? S32(task->steps.size()) : 0;
}
ConsoleMethod(KalvoOrder, getStepCurrent, S32, 2, 2, "") { return object->currentStep; }
ConsoleMethod(KalvoOrder, setStepCurrent, void, 3, 3, "") {
  object->setStepCurrent(dAtoi(argv[2]));
}
ConsoleMethod(KalvoOrder, getStepTool, const char*, 2, 2, "") {
  const KalvoOrder::Step* step = object->getCurrentStep();
  return step ? text(step->tool) : "";
}
ConsoleMethod(KalvoOrder, getStepVisual, const char*, 3, 3, "") {
  return lookupResult(object, &KalvoOrder::Step::visual, argv[2]);
}
ConsoleMethod(KalvoOrder, getStepGameplay, const char*, 3, 3, "") {
  return lookupResult(object, &KalvoOrder::Step::gameplay, argv[2]);
}
ConsoleMethod(KalvoOrder, getStepSounds, const char*, 3, 3, "") {
  return lookupResult(object, &KalvoOrder::Step::sounds, argv[2]);
}
ConsoleMethod(KalvoOrder, getStepTime, S32, 2, 2, "") {
  const KalvoOrder::Step* step = object->getCurrentStep();
  return step ? step->time : 0;
}
// The reader's result is dropped for this and the next three methods, so a script cannot tell from
// the call whether anything was added.
ConsoleMethod(KalvoOrder, createStep, void, 3, 3, "") { object->createStep(argv[2]); }
ConsoleMethod(KalvoOrder, createTask, void, 3, 3, "") { object->createTask(argv[2]); }
ConsoleMethod(KalvoOrder, addStep, void, 3, 3, "") { object->addStep(argv[2]); }
ConsoleMethod(KalvoOrder, addTask, void, 3, 3, "") { object->addTask(argv[2]); }
ConsoleMethod(KalvoOrder, shuffleSteps, void, 2, 2, "") { object->shuffleSteps(); }

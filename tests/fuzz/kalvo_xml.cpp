// The game's XML data readers: the first byte picks the reader (modulo 5: order, task, step,
// tools, talk dialog), the rest is the file, written where that reader looks on the harness's
// disc. The order reader also finds a good task and step file there (the demo disc's theater
// task), so an order input reaches the task and step readers. A reader loads or stops through the
// exit hook; then every getter runs on what it holds. Oracles: the sanitizers, and that a stop
// happened exactly when a reader returned false.
#include <string>

#include "fuzzHarness.h"
#include "kalvo/kalvoOrder.h"
#include "kalvo/kalvoTools.h"
#include "kalvo/kalvoXml.h"
#include "kalvo/talkDialog.h"

namespace {

U32 gExits;
void onExit(S32) { gExits++; }

// The shuffle's draws, from 0 to 1 inclusive, restarted by every run: the platform's generator
// would carry its state from run to run, so an input would not replay alone as it ran.
U32 gDrawState;
F32 draw() {
  gDrawState = gDrawState * 1664525u + 1013904223u;
  return F32(gDrawState >> 8) / F32((1u << 24) - 1);
}

void putText(const std::string& rel, const char* text) {
  fuzz::writeDiscFile(rel, reinterpret_cast<const uint8_t*>(text), strlen(text));
}

void startData() {
  static bool started = false;
  if (started)
    return;
  started = true;
  kalvoSetDataExitHook(onExit);
  putText("kalvo.game/data/tasks/theater_01.xml",
          "<task><name>$Fuzz::id</name><score>10</score><briefing><character>c</character>"
          "<descriptions><description color=\"255 0 0\">$Fuzz::id</description></descriptions>"
          "</briefing><steps><step>steps/theater_01_a.xml</step></steps></task>");
  putText("kalvo.game/data/steps/theater_01_a.xml",
          "<step><tool>brush</tool><gameplay><variable key=\"time\" value=\"6\"/></gameplay>"
          "</step>");
  Con::setVariable("$Fuzz::id", "7");
}

void walkOrder(KalvoOrder& order) {
  for (U32 t = 0; t <= order.tasks.size(); t++) {
    order.setTaskCurrent(S32(t));
    for (U32 d = 0; d < 6; d++)
      order.advanceTaskDescID();
    const KalvoOrder::Task* task = order.getCurrentTask();
    for (U32 s = 0; task && s <= task->steps.size(); s++) {
      order.setStepCurrent(S32(s));
      order.lookupStep(&KalvoOrder::Step::gameplay, "time");
      order.lookupStep(&KalvoOrder::Step::visual, "scale");
    }
    char list[KalvoOrder::TaskListSize];
    order.getTaskList(list, sizeof(list));
  }
  order.shuffleSteps(draw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  startData();
  if (size == 0)
    return 0;
  const U32 reader = data[0] % 5;
  const char* const files[5] = {"kalvo.game/data/encargos/theater.xml",
                                "kalvo.game/data/fuzz/task.xml", "kalvo.game/data/fuzz/step.xml",
                                "kalvo.game/data/fuzz/tools.xml",
                                "kalvo.game/data/fuzz/dialog.xml"};
  fuzz::writeDiscFile(files[reader], data + 1, size - 1);
  gExits = 0;
  gDrawState = 0;
  bool loaded = false;
  switch (reader) {
  case 0: {
    KalvoOrder order;
    loaded = order.load("theater");
    walkOrder(order);
    break;
  }
  case 1:
  case 2: {
    KalvoOrder order;
    loaded = reader == 1 ? order.createTask("fuzz/task.xml") : order.createStep("fuzz/step.xml");
    if (loaded)
      loaded = order.addStep("steps/theater_01_a.xml");
    walkOrder(order);
    break;
  }
  case 3: {
    KalvoTools tools;
    loaded = tools.load(files[3]);
    for (const KalvoTools::Tool* t : tools.tools) {
      tools.getToolGameplay(t->id, "speed");
      tools.getToolVisual(t->id, "radius");
    }
    break;
  }
  default: {
    TalkDialog dialog;
    loaded = dialog.load(files[4]);
    for (U32 i = 0; i <= dialog.monologues.size() && i < 300; i++) {
      dialog.setMonologueCurrent(U8(i));
      dialog.getCurrentBackground();
      dialog.getCurrentCharacterBitmap(S32(i % 5));
      dialog.getCurrentColor();
    }
    break;
  }
  }
  fuzz::removeDiscFile(files[reader]);
  if (loaded != (gExits == 0)) {
    fprintf(stderr, "fuzz: kalvo_xml: reader %u returned %d after %u exits\n", reader,
            int(loaded), gExits);
    abort();
  }
  return 0;
}

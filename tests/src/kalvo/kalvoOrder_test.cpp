// Orders read from order, task and step files, through the exit hook: the failures that end the
// program, what a reader skips, the log line, and the shuffle with a given generator. The script
// answers of a loaded order are checked end to end on xmlDisc (CMakeLists.txt).
#include <algorithm>

#include "kalvo/kalvoOrder.h"
#include "kalvoXmlTestEnv.h"

namespace {

// The loaders read the tool from the tool element and the time from the gameplay variable keyed
// "time"; a task's time is the sum over its steps. Both values go in unescaped, so a tool name
// must not hold XML markup characters.
std::string stepFile(const char* tool, S32 time) {
  return std::string("<step><tool>") + tool + "</tool><gameplay><variable key=\"time\" value=\"" +
         std::to_string(time) + "\"/></gameplay></step>";
}

// Takes step file paths, not step contents: the task loader opens each path in turn. An empty list
// gives a valid task with no steps.
std::string taskFile(const std::vector<std::string>& steps) {
  std::string t = "<task><name>$O::task</name><steps>";
  for (const std::string& s : steps)
    t += "<step>" + s + "</step>";
  return t + "</steps></task>";
}

// With a building the file loads only under a matching name; null leaves the element out, which
// switches that check off.
std::string orderFile(const std::vector<std::string>& tasks, const char* building = nullptr) {
  std::string o = "<order>";
  if (building)
    o += std::string("<building>") + building + "</building>";
  o += "<tasks>";
  for (const std::string& t : tasks)
    o += "<task>" + t + "</task>";
  return o + "</tasks></order>";
}

// Gives the tools in list order, so a shuffle shows as a changed vector. Each step must have a
// tool: a step file without one leaves the pointer null, which a std::string cannot be built from.
std::vector<std::string> tools(const KalvoOrder::Task* task) {
  std::vector<std::string> names;
  for (const KalvoOrder::Step* s : task->steps)
    names.push_back(s->tool);
  return names;
}

class KalvoOrderTest : public KalvoXmlTest {
protected:
  void SetUp() override {
    KalvoXmlTest::SetUp();
    // Steps s0 to s3 get tools t0 to t3 and times 1 to 4, so the first three add up to 6 and all
    // four to 10, the sums the tests below expect.
    for (S32 i = 0; i < 4; i++)
      putData("steps/s" + std::to_string(i) + ".xml", stepFile(("t" + std::to_string(i)).c_str(),
                                                              i + 1));
  }
  KalvoOrder order;
};

TEST_F(KalvoOrderTest, TheLogLineCountsTheStepsOfAllTasks) {
  putData("tasks/three.xml", taskFile({"steps/s0.xml", "steps/s1.xml", "steps/s2.xml"}));
  putData("tasks/four.xml", taskFile({"steps/s0.xml", "steps/s1.xml", "steps/s2.xml",
                                      "steps/s3.xml"}));
  // No building element: any table name loads its file.
  putData("encargos/museum.xml", orderFile({"tasks/three.xml", "tasks/four.xml"}));
  ASSERT_TRUE(order.load("MUSEUM"));
  // 3 + 4 steps; a step file used by both tasks counts once for each. The name is printed as it
  // was passed to load, in capitals, not as the file is spelled.
  EXPECT_TRUE(logged("[Kalvo] Loaded 'MUSEUM' with 2 tasks and 7 steps"));
  EXPECT_EQ(4, order.orderID);
  EXPECT_EQ(6, order.tasks[0]->time);
  EXPECT_EQ(10, order.tasks[1]->time);
  EXPECT_TRUE(sExits.empty());
}

TEST_F(KalvoOrderTest, EveryReadingFailureStopsWithItsMessage) {
  putData("tasks/good.xml", taskFile({"steps/s0.xml"}));
  putData("tasks/notask.xml", "<order/>");
  putData("tasks/badstep.xml", taskFile({"steps/s0.xml", "steps/nostep.xml"}));
  putData("tasks/lost.xml", taskFile({"steps/lost.xml"}));
  putData("steps/nostep.xml", "<task/>");
  putData("encargos/dudezer.xml", "<notorder/>");
  // 154 characters, past the 127 a path keeps. No such file is on the disc, so the load fails, and
  // the message must still carry the whole name rather than the cut one.
  const std::string longName = std::string(150, 'x') + ".xml";
  struct Case {
    const char* what;
    const char* building;
    std::string order;
    std::string line;
  } cases[] = {
      {"a task file without task", "ghost", orderFile({"tasks/good.xml", "tasks/notask.xml"}),
       "Bad format 'tasks/notask.xml'"},
      {"a step file without step", "ghost", orderFile({"tasks/badstep.xml"}),
       "Bad format 'steps/nostep.xml'"},
      {"a missing step file", "ghost", orderFile({"tasks/lost.xml"}),
       "Could not load 'steps/lost.xml'. Error='' 1:1. Exiting.\n"},
      {"a task path cut to 127 characters", "ghost", orderFile({longName}),
       "Could not load '" + longName + "'. Error='' 1:1. Exiting.\n"},
      {"another building", "ghost", orderFile({"tasks/good.xml"}, "Park"), "Bad building 'ghost'"},
      {"an order file without order", "dudezer", "", "Bad format 'dudezer'"},
      {"an unknown building", "nowhere", "", "Could not load 'nowhere'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty order writes nothing: "dudezer" then reads the file put above, and "nowhere" has
    // none. The "ghost" cases each overwrite the same file.
    if (!c.order.empty())
      putData(std::string("encargos/") + c.building + ".xml", c.order);
    // The exit hook records the code and returns, so the test runs on after a failure. Both
    // records are emptied here, or an earlier case's exit or message would count for this one.
    sExits.clear();
    mLog->lines.clear();
    EXPECT_FALSE(order.load(c.building));
    // Exactly one exit with code 1: a loader that carried on after its first failure and stopped
    // again would add a second entry.
    EXPECT_EQ(std::vector<S32>{1}, sExits);
    EXPECT_TRUE(logged(c.line)) << "expected the line: " << c.line;
    EXPECT_FALSE(logged("[Kalvo] Loaded '" + std::string(c.building) + "' with 0 tasks and 0 steps"));
  }
  // The step path is cut too: a name as long as the buffer reads the cut path, whose file the
  // test puts on the disc.
  const std::string stepName = std::string(120, 's');
  // The prefix "kalvo.game/data/" takes 16 of the 127 characters, which leaves 111 for the name.
  // The full path would be 136 long, so the last 9 of the 120 letters are lost.
  putData(stepName.substr(0, 127 - 16), stepFile("cut", 1));
  KalvoOrder::Step step;
  sExits.clear();
  EXPECT_TRUE(order.loadStep(stepName.c_str(), &step));
  EXPECT_STREQ("cut", step.tool);
  EXPECT_TRUE(sExits.empty());
}

TEST_F(KalvoOrderTest, ReadersSkipWhatNamesNothing) {
  putData("steps/odd.xml",
          "<step><gameplay><variable key=\"time\"/><variable value=\"3\"/>"
          "<variable key=\"time\" value=\"2\"/><other key=\"time\" value=\"9\"/></gameplay>"
          "<visual><variable/></visual></step>");
  putData("tasks/odd.xml",
          "<task><score>12x</score><steps><step/><step>steps/odd.xml</step><step></step></steps>"
          "<briefing><descriptions><description color=\"1 2 3\"/><description color=\"\">"
          "$O::d</description></descriptions></briefing></task>");
  // The description's text is the name of a script variable, and its value becomes the id, so it
  // has to be set before the task is read.
  Con::setVariable("$O::d", "5");
  ASSERT_TRUE(order.createTask("tasks/odd.xml"));
  ASSERT_EQ(1u, order.tasks.size());
  const KalvoOrder::Task* task = order.tasks[0];
  EXPECT_EQ(12, task->score);
  ASSERT_EQ(1u, task->steps.size());
  EXPECT_EQ(nullptr, task->steps[0]->tool);
  EXPECT_EQ(1u, task->steps[0]->gameplay.size());
  EXPECT_EQ(0u, task->steps[0]->visual.size());
  // Only the variable with both key and value counts. The one without a key (3) and the element of
  // another name (9) would otherwise raise the sum.
  EXPECT_EQ(2, task->time);
  // A description without text keeps its place (id 0, which ends the list) and its colour.
  EXPECT_EQ(0, task->descIDs[0]);
  EXPECT_FLOAT_EQ(2.0f / 255.0f, task->descColors[0].green);
  EXPECT_EQ(5, task->descIDs[1]);
  EXPECT_FLOAT_EQ(1.0f, task->descColors[1].red) << "an empty colour leaves white";
  EXPECT_FLOAT_EQ(0.0f, task->descColors[2].alpha) << "a place no description filled";
}

TEST_F(KalvoOrderTest, AddStepWithoutATaskReadsNothing) {
  // The result is true although no step was added, so callers can't take it as proof of one. The
  // file exists, so the missing log line below shows that it was not even opened.
  EXPECT_TRUE(order.addStep("steps/s0.xml"));
  EXPECT_TRUE(order.tasks.empty());
  EXPECT_FALSE(logged("TiXmlDocument::LoadFile() 'kalvo.game/data/steps/s0.xml'"));
}

// Hands out the given values in turn.
std::vector<F32> gDraws;
// Counts the draws since it was last set to 0, and wraps over gDraws, so one value can serve a
// whole shuffle. gDraws must not be empty when a draw is made, as the index is taken modulo its
// size.
U32 gDrawn;
F32 nextDraw() { return gDraws[gDrawn++ % gDraws.size()]; }

TEST_F(KalvoOrderTest, ShufflePicksTheRoundedIndexAndKeepsTheSteps) {
  putData("tasks/four.xml", taskFile({"steps/s0.xml", "steps/s1.xml", "steps/s2.xml",
                                      "steps/s3.xml"}));
  // With n steps left the pick is floor(r * (n - 1) + 0.5), and the picked step leaves the pool.
  // For four steps index 1 starts at r = 1/6, so 0.16 gives floor(0.98) = 0 and 0.17 gives
  // floor(1.01) = 1.
  struct Case {
    std::vector<F32> draws;
    std::vector<std::string> order;
  } cases[] = {
      {{1.0f}, {"t3", "t2", "t1", "t0"}},      // r = 1 gives n - 1 each time
      {{0.0f}, {"t0", "t1", "t2", "t3"}},
      {{0.5f}, {"t2", "t1", "t3", "t0"}},      // 4 left: floor(1.5 + 0.5) = 2; 3: 1; 2: 1; 1: 0
      {{0.16f, 0.17f}, {"t0", "t1", "t2", "t3"}},  // each pick rounds down to the first
      {{0.17f}, {"t1", "t0", "t2", "t3"}},     // 3 x 0.17 + 0.5 >= 1: the second of four
  };
  for (const Case& c : cases) {
    // Starts again from file order for each case; shuffling the previous result would make the
    // expected orders depend on the case before.
    ASSERT_TRUE(order.createTask("tasks/four.xml"));
    const KalvoOrder::Step* first = order.tasks[0]->steps[0];
    gDraws = c.draws;
    gDrawn = 0;
    order.shuffleSteps(nextDraw);
    EXPECT_EQ(c.order, tools(order.tasks[0])) << "first draw " << c.draws[0];
    // One draw for each step, the last one included, though with a single step left the index can
    // only be 0.
    EXPECT_EQ(4u, gDrawn);
    EXPECT_EQ(10, order.tasks[0]->time);
    EXPECT_NE(order.tasks[0]->steps.end(),
              std::find(order.tasks[0]->steps.begin(), order.tasks[0]->steps.end(), first))
        << "steps are moved, not copied";
  }
  // The platform's generator: a permutation of the same steps, the time unchanged.
  for (U32 round = 0; round < 20; round++) {
    // These draws are not known to the test, so the names are sorted before comparing: a lost or
    // doubled step still shows, whatever the order.
    order.shuffleSteps();
    std::vector<std::string> names = tools(order.tasks[0]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"t0", "t1", "t2", "t3"}), names);
    EXPECT_EQ(10, order.tasks[0]->time);
  }
  // One step stays; a task without steps and no current task draw nothing.
  ASSERT_TRUE(order.createStep("steps/s2.xml"));
  gDraws = {1.0f};
  gDrawn = 0;
  order.shuffleSteps(nextDraw);
  EXPECT_EQ(std::vector<std::string>{"t2"}, tools(order.tasks[0]));
  EXPECT_EQ(1u, gDrawn);
  order.clear();
  order.shuffleSteps(nextDraw);
  EXPECT_EQ(1u, gDrawn);
}

TEST_F(KalvoOrderTest, CursorsKeepEightBitsAndClamp) {
  putData("tasks/four.xml", taskFile({"steps/s0.xml", "steps/s1.xml", "steps/s2.xml",
                                      "steps/s3.xml"}));
  ASSERT_TRUE(order.createTask("tasks/four.xml"));
  ASSERT_TRUE(order.addTask("tasks/four.xml"));
  ASSERT_TRUE(order.addTask("tasks/four.xml"));
  // The value is cut to its low eight bits first and then clamped to the last of the three tasks:
  // 300 becomes 44 and then 2, -1 becomes 255 and then 2, but 256 becomes 0. Clamping first would
  // give 2 for 256.
  const struct {
    S32 in;
    U8 task;
  } tasks[] = {{7, 2}, {300, 2}, {-1, 2}, {256, 0}, {257, 1}};
  for (const auto& c : tasks) {
    order.setTaskCurrent(c.in);
    EXPECT_EQ(c.task, order.currentTask) << c.in;
  }
  // The same rule with four steps: 9 clamps to 3, 258 becomes 2. The last entry must leave the
  // cursor on step 0, which the checks after the loop read.
  const struct {
    S32 in;
    U8 step;
  } steps[] = {{2, 2}, {9, 3}, {258, 2}, {-256, 0}};
  for (const auto& c : steps) {
    order.setStepCurrent(c.in);
    EXPECT_EQ(c.step, order.currentStep) << c.in;
  }
  ASSERT_NE(nullptr, order.getCurrentStep());
  EXPECT_STREQ("t0", order.getCurrentStep()->tool);
  // The key is "time" in the file, so the lookup ignores case; it returns the value as text.
  EXPECT_STREQ("1", order.lookupStep(&KalvoOrder::Step::gameplay, "TIME"));
  order.clear();
  order.setStepCurrent(3);
  EXPECT_EQ(0, order.currentStep) << "without a current task nothing changes";
}

}  // namespace

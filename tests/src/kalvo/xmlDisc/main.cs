// The game's XML data through the real program: an order of two tasks, a tool file and a talk
// dialog (kalvo.game/data), each answer checked. Ends with one line: "RESULT ok <n> checks", or
// "RESULT fail <k> of <n>" after a "FAIL" line for each wrong answer.

$checks = 0;
$fails = 0;
function check(%what, %got, %want)
{
  $checks++;
  if (%got !$= %want)
  {
    $fails++;
    echo("FAIL " @ %what @ ": expected \"" @ %want @ "\", got \"" @ %got @ "\"");
  }
}

// The text ids the files name (T::unset stays unset: 0).
$T::name = 1;
$T::desc = 2;
$T::done = 3;
$T::joe = 9;
$T::task1 = 21;
$T::task2 = 22;
$T::d1 = 11;
$T::d2 = 12;
$T::d3 = 13;
$T::d4 = 14;
$T::d5 = 15;
$T::d6 = 16;
$T::d7 = 17;
$T::brush = 31;
$T::brushDesc = 32;

// ---- The order ----
new KalvoOrder(Order);
check("empty order task name", Order.getTaskNameID(), -1);
check("empty order score", Order.getTaskScore(), -1);
check("empty order time", Order.getTaskTime(), 0);
check("empty order step count", Order.getStepCount(), 0);
check("empty order desc id", Order.getTaskDescID(), 0);
check("empty order character", Order.getTaskCharacter(), "");
Order.setTaskCurrent(3);
check("empty order task index", Order.getTaskID(), 255);

Order.load("Theater");
check("order id", Order.getOrderID(), 0);
check("duel", Order.isDuel(), 0);
check("name id", Order.getNameID(), 1);
check("desc id without $", Order.getDescID(), 2);
check("completed id", Order.getTaskCompletedDescID(), 3);
check("timeout id unset", Order.getTaskTimeoutDescID(), 0);
check("opening video", Order.getOpeningVideo(), "movies/open");
check("opening subtitle", Order.getOpeningSubtitle(), "movies/open.srt");
check("opening dialog", Order.getOpeningDialog(), "kalvo.game/data/dialogs/open.xml");
check("ending video", Order.getEndingVideo(), "movies/end");
check("ending subtitle", Order.getEndingSubtitle(), "");
check("task count (a task without file name skipped)", Order.getTaskCount(), 2);
check("first task", Order.getTaskID(), 0);
check("task name", Order.getTaskNameID(), 21);
check("task score", Order.getTaskScore(), 250);
check("task character", Order.getTaskCharacter(), "director");
check("pictures", Order.getTaskBackgroundBefore() SPC Order.getTaskBackgroundAfter() SPC
      Order.getTaskRenderBefore() SPC Order.getTaskRenderAfter(), "bb ba rb ra");
check("task time: both times of step 1 and step 2", Order.getTaskTime(), 15);

// Seven descriptions keep five; the index stops after the fifth.
%ids = "";
%colors = "";
for (%i = 0; %i < 8; %i++)
{
  if (Order.getTaskDescCount() == 0)
    break;
  %ids = %ids @ Order.getTaskDescID() @ " ";
  if (%i < 4)
    %colors = %colors @ Order.getTaskDescColor() @ "|";
  Order.advanceTaskDescID();
}
check("descriptions", %ids, "11 12 13 14 15 ");
check("colours", %colors, "1.000000 0.501961 0.000000 1.000000|2.000000 0.000000 0.000000 1.000000|"
      @ "1.000000 1.000000 1.000000 1.000000|1.000000 1.000000 1.000000 1.000000|");
check("desc after the fifth", Order.getTaskDescID() SPC Order.getTaskDescCount(), "0 0");
check("desc colour at index 5", Order.getTaskDescColor(), "");
Order.setTaskCurrent(0);
check("reselecting restarts the descriptions", Order.getTaskDescID(), 11);

// Steps and their lookups.
check("step count", Order.getStepCount(), 3);
check("step tool", Order.getStepTool(), "brush");
check("step time: the last time", Order.getStepTime(), 6);
check("speed_wii wins", Order.getStepGameplay("speed"), "2");
check("SPEED finds it", Order.getStepGameplay("SPEED"), "2");
check("visual", Order.getStepVisual("scale"), "2");
check("platform key without case", Order.getStepSounds("paint"), "sounds/brush_wii");
check("unknown key", Order.getStepGameplay("nokey"), "");
Order.setStepCurrent(1);
check("the last plain value", Order.getStepGameplay("speed"), "3");
Order.setStepCurrent(9);
check("past the last step", Order.getStepCurrent() SPC Order.getStepTool() SPC Order.getStepTime(),
      "2 brush 0");
check("task list", Order.getTaskList(), "  ");

// Task cursor: 300 keeps 44, clamped to the last task; -1 too.
Order.setTaskCurrent(300);
check("300 -> 44 -> clamped", Order.getTaskID(), 1);
Order.setTaskCurrent(-1);
check("-1 -> 255 -> clamped", Order.getTaskID(), 1);
check("no briefing: character", Order.getTaskCharacter(), "");
check("score abc", Order.getTaskScore(), 0);
check("no descriptions", Order.getTaskDescCount() SPC Order.getTaskDescColor(),
      "0 0.000000 0.000000 0.000000 0.000000");
Order.setStepCurrent(0);
check("task without steps", Order.getStepCurrent() SPC Order.getStepCount() SPC
      Order.getStepTool() @ "|" @ Order.getStepGameplay("time"), "255 0 |");
Order.addStep("steps/five.xml");
check("addStep appends", Order.getStepCount() SPC Order.getTaskTime(), "1 5");

// Orders from single files.
Order.createStep("steps/twice.xml");
check("createStep: one task", Order.getTaskCount(), 1);
check("createStep: one step", Order.getStepCount(), 1);
check("createStep: time", Order.getTaskTime(), 10);
check("createStep: empty task", Order.getTaskNameID() SPC Order.getTaskDescCount(), "0 0");
Order.addTask("tasks/bare.xml");
check("addTask", Order.getTaskCount() SPC Order.getTaskID(), "2 0");
Order.createTask("tasks/long.xml");
check("createTask", Order.getTaskCount() SPC Order.getStepCount(), "1 3");
Order.shuffleSteps();
check("shuffle keeps the time", Order.getStepCount() SPC Order.getTaskTime(), "3 15");

// A second load: joe is id 9 and a duel; names it does not give stay.
Order.load("joe");
check("joe id", Order.getOrderID(), 9);
check("joe duel", Order.isDuel(), 1);
check("joe name", Order.getNameID(), 9);
check("joe tasks", Order.getTaskCount(), 0);
check("opening kept", Order.getOpeningVideo() SPC Order.getOpeningDialog(),
      "movies/open kalvo.game/data/dialogs/open.xml");
check("ending replaced", Order.getEndingVideo(), "movies/joe_end");
Order.clear();
check("clear", Order.getOrderID() SPC Order.isDuel() SPC Order.getOpeningVideo(),
      "0 0 movies/open");

// ---- The tools ----
new KalvoTools(Tools);
Tools.load("kalvo.game/data/tools.xml");
check("BRUSH selects", Tools.setToolCurrent("BRUSH"), 1);
check("the first of brush and Brush", Tools.getToolHint(), "first brush");
check("tool texts", Tools.getToolNameID() SPC Tools.getToolDescID() SPC Tools.getToolIcon() SPC
      Tools.getToolWiimote(), "31 32 icons/brush point");
check("first gameplay match, no platform key", Tools.getToolGameplay("Brush", "Speed"), "1");
check("value cut to 127", strlen(Tools.getToolVisual("brush", "long")), 127);
check("unknown key", Tools.getToolVisual("brush", "none"), "");
check("unknown tool", Tools.getToolGameplay("spray", "speed"), "");
check("40-character id", Tools.setToolCurrent("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), 0);
check("its first 31", Tools.setToolCurrent("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), 1);
check("hint cut to 63", strlen(Tools.getToolHint()), 63);
check("a tool without id", Tools.setToolCurrent(""), 1);
check("its hint", Tools.getToolHint(), "no id");
check("unknown id", Tools.setToolCurrent("spray"), 0);
check("no current tool", Tools.getToolNameID() SPC Tools.getToolHint() @ "|", "0 |");
Tools.setToolCurrent("brush");
check("no argument clears", Tools.setToolCurrent() SPC Tools.getToolDescID(), "0 0");

// ---- The talk dialog ----
new TalkDialog(Talk);
check("empty dialog", Talk.getMonologueCount() SPC Talk.getCurrentColor() SPC
      Talk.getCurrentReadFactor() @ "|" @ Talk.getCurrentBackground(),
      "0 1.000000 1.000000 1.000000 1.000000 1|");
Talk.load(Order.getOpeningDialog());
check("monologues", Talk.getMonologueCount(), 3);
check("first", Talk.getCurrentBackground() SPC Talk.getCurrentPortrait() SPC
      Talk.getCurrentTextID() SPC Talk.getCurrentVoiceID(), "stage director $T::open1 open_1");
check("colour 255 128 0", Talk.getCurrentColor(), "1.000000 0.501961 0.000000 1.000000");
check("readfactor abc keeps 1", Talk.getCurrentReadFactor(), 1);
check("character 1 only", Talk.getCurrentCharacterBitmap(0) @ "|" @
      Talk.getCurrentCharacterBitmap(1) SPC Talk.getCurrentCharacterEffect(1), "|one fade");
check("character 4", Talk.getCurrentCharacterBitmap(4), "");
Talk.setMonologueCurrent(257);
check("257 selects 1", strlen(Talk.getCurrentBackground()), 63);
check("second", Talk.getCurrentPortrait() SPC Talk.getCurrentReadFactor() SPC
      Talk.getCurrentCharacterEffect(0), "p2 1.5 fadein");
check("two numbers leave white", Talk.getCurrentColor(), "1.000000 1.000000 1.000000 1.000000");
Talk.setMonologueCurrent(2);
check("without text", Talk.getCurrentPortrait() @ "|" @ Talk.getCurrentColor() SPC
      Talk.getCurrentReadFactor(), "|1.000000 1.000000 1.000000 1.000000 1");
Talk.setMonologueCurrent(1);
Talk.load("kalvo.game/data/dialogs/two.xml");
check("a second load replaces, the index stays", Talk.getMonologueCount() SPC
      Talk.getCurrentBackground() @ "|", "1 |");
Talk.setMonologueCurrent(0);
check("the second file", Talk.getCurrentBackground(), "only");

if ($fails == 0)
  echo("RESULT ok " @ $checks @ " checks");
else
  echo("RESULT fail " @ $fails @ " of " @ $checks);

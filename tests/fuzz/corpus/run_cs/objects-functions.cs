// The script functions and methods of objects, sets and groups. advanceTime(ms) moves the
// sim's game clock and advanceRealTime(ms) the real clock (test natives); printed lines are collected by captureStart/captured;
// contains and startsWith are test natives too.
$hits = "";
function hit(%what) { $hits = $hits @ %what @ ";"; }
function Ticker::ping(%this, %what) { $hits = $hits @ %this.getName() @ ":" @ %what @ ";"; }

new ScriptObject(Clock) { class = Ticker; };
%e1 = schedule(100, 0, hit, "free");
%e2 = Clock.schedule(50, ping, "m");
%e3 = schedule(70, Clock, hit, "tied");
expectEq(isEventPending(%e1), 1, "pending after posting");
expectEq(getScheduleDuration(%e1), 100, "duration");
advanceTime(60);
expectEq($hits, "Clock:m;", "the method call ran at its time");
expectEq(getEventTimeLeft(%e1), 40, "time left");
expectEq(getTimeSinceStart(%e1), 60, "time since start");
Clock.delete();
advanceTime(100);
expectEq($hits, "Clock:m;free;", "deleting the reference object cancels; object 0 does not");
expectEq(isEventPending(%e1), 0, "not pending after running");
expectEq(schedule(10, NoSuchThing, hit, "x"), 0, "unknown reference object gives 0");

new SimObject(Doomed);
%e4 = Doomed.schedule(10, delete);
%e5 = schedule(20, 0, hit, "cancelled");
cancel(%e5);
expectEq(isEventPending(%e5), 0, "cancelled");
advanceTime(30);
expectEq(isObject(Doomed), 0, "a scheduled delete ran");
expectEq($hits, "Clock:m;free;", "a cancelled call never runs");
%e6 = postRealTimeEvent(5, 0, hit, "real");
%e7 = postGameEvent(5, 0, hit, "game");
new SimObject(Gone);
%e8 = Gone.schedule(5, delete);
%e9 = Gone.postGameEvent(5, setName, "renamed");
Gone.delete();
expectEq(isEventPending(%e8) + isEventPending(%e9), 0, "deleting an object cancels its method calls");
advanceTime(10);
expectEq($hits, "Clock:m;free;game;", "postGameEvent runs on game time");
expectEq(isEventPending(%e6), 1, "real-time events wait for the real clock");
advanceRealTime(10);
expectEq($hits, "Clock:m;free;game;real;", "and run when it passes");

expectEq(isObject("0"), 0, "isObject of 0");
expectEq(isObject(""), 0, "isObject of the empty text");
expectEq(isObject(RootGroup), 1, "isObject of a name");
expectEq(nameToID(NoSuchThing), -1, "nameToID of nothing");
expectEq(nameToID(RootGroup), -1, "the root group's id prints as -1");

%o = new SimObject(Thing) { a = "1"; };
expectEq(%o.getName(), "Thing", "getName");
%o.setName(Other);
expectEq(nameToID(Other), %o, "setName");
expectEq(%o.getId(), %o, "getId");
expectEq(%o.getClassName(), "SimObject", "getClassName");
expectEq(%o.isMemberOfClass("simobject"), 1, "isMemberOfClass ignores case");
expectEq(%o.isMemberOfClass(SimSet), 0, "not a set");
expectEq(%o.setFieldValue(b, "two"), 1, "setFieldValue");
expectEq(%o.getFieldValue(b), "two", "getFieldValue");
expectEq(%o.getDynamicFieldCount(), 2, "dynamic field count");
%f = new SimObject() { only = "v"; };
expectEq(%f.getDynamicField(0), "only\tv", "getDynamicField");
expectEq(%f.getDynamicField(1), "", "past the end gives nothing");
expectEq(%o.getInternalName(), "", "no internal name");
%o.setInternalName(inner);
expectEq(%o.getInternalName(), "inner", "setInternalName");
expectEq(%o.getGroup(), nameToID(RootGroup), "getGroup");
expectEq(RootGroup.getGroup(), -1, "no group");
expectEq(%o.getType(), 0, "type mask");
expectEq(%o.isMethod(getId), 1, "isMethod");
expectEq(%o.isMethod(nothingHere), 0, "isMethod of nothing");
expectEq(%o.save("out.cs"), 0, "save fails: nothing is writable");
captureStart();
%o.dumpClassHierarchy();
expect(contains(captured(), "SimObject"), "dumpClassHierarchy prints the classes");

%grp = new SimGroup(Box) { new SimObject(InBox); };
expectEq(InBox.isChildOfGroup(%grp), 1, "isChildOfGroup");
expectEq(InBox.isChildOfGroup(%o), 0, "not a group");
expectEq(Box.findObjectByInternalName(nothing), 0, "findObjectByInternalName of nothing");
InBox.setInternalName(boxed);
expectEq(RootGroup.findObjectByInternalName(boxed), 0, "not nested without the flag");
expectEq(RootGroup.findObjectByInternalName(boxed, true), nameToID(InBox), "nested with it");

%set = new SimSet(Bag);
%a = new SimObject(ItemA);
%b = new SimObject();
captureStart();
%set.add(%a, %b, Box, Missing);
expectEq(captured(), "Set::add: Object \"Missing\" doesn't exist\n", "add of a missing object");
expectEq(%set.getCount(), 3, "getCount");
expectEq(%set.getObject(1), %b, "getObject");
captureStart();
expectEq(%set.getObject(3), -1, "getObject past the end");
expectEq(%set.isMember(Missing), 0, "isMember of nothing");
expectEq(captured(), "Set::getObject index out of range.\nSimSet::isMember: Missing is not an object.\n", "their messages");
captureStart();
%set.listObjects();
expectEq(captured(), "   " @ %a @ ",\"ItemA\": SimObject \n   " @ %b @ ": SimObject \n   " @ nameToID(Box) @ ",\"Box\": SimGroup (g)\n", "listObjects");
%set.reorder(%b, %a);
expectEq(%set.getObject(0), %b, "reorder");
%set.reorderChild(%a, %b);
expectEq(%set.getObject(0), %a, "reorderChild does the same");
%set.bringToFront(Box);
expectEq(%set.getObject(0), nameToID(Box), "bringToFront");
%set.pushToBack(Box);
expectEq(%set.getObject(2), nameToID(Box), "pushToBack");
captureStart();
%set.remove(%a, %o);
expectEq(captured(), "Set::remove: Object \"" @ %o @ "\" does not exist in set\n", "remove of a non-member");
expectEq(%set.isMember(%a), 0, "removed");
%set.clear();
expectEq(%set.getCount(), 0, "clear");
expectEq(isObject(Box), 1, "a set does not delete on clear");
Box.clear();
expectEq(isObject(InBox), 1, "a group releases its members on clear without deleting them");
InBox.delete();  // released members belong to no group, so nothing else would free it

captureStart();
%f.dump();
%d = captured();
expectEq(startsWith(%d, "Member Fields:\n"), 1, "dump starts with the static fields");
expectEq(contains(%d, "  canSaveDynamicFields = \"1\"\n"), 1, "a static field line");
expectEq(contains(%d, "Tagged Fields:\n"), 1, "then the dynamic fields");
expectEq(contains(%d, "  only = \"v\"\n"), 1, "a dynamic field line");
expectEq(contains(%d, "  getId() - \n"), 1, "a method line");

// A negative delay is 0: the call runs at the next advance; a delay past the 32-bit range
// saturates instead of wrapping to a near time.
$hits = "";
%neg = schedule(-50, 0, hit, "neg");
expectEq(getScheduleDuration(%neg), 0, "a negative delay is 0");
%far = schedule(1e12, 0, hit, "far");
advanceTime(1);
expectEq($hits, "neg;", "the negative delay ran at once, the far one did not");
cancel(%far);

// Namespace chains and callbacks of ScriptObject and ScriptGroup; ScriptClass libraries.
function ScriptObject::baseOnly(%this) { return "base"; }
function Animal::speak(%this) { return "animal"; }
function Animal::kind(%this) { return "animal kind"; }
function Dog::speak(%this) { return "dog"; }
function Rex::speak(%this) { return "rex"; }

%o = new ScriptObject() { class = Dog; };
expectEq(%o.speak(), "dog", "class namespace of an unnamed object");
expectEq(%o.baseOnly(), "base", "ScriptObject methods below the class");

%r = new ScriptObject(Rex) { class = Cat; superClass = Animal; };
expectEq(Rex.speak(), "rex", "the name comes first");
expectEq(Rex.kind(), "animal kind", "then the class, then the super class");
expectEq(Rex.baseOnly(), "base", "then ScriptObject");
%r.delete();

%p = new ScriptObject();
expectEq(%p.baseOnly(), "base", "a bare object uses ScriptObject");
expectEq(%p.isMethod("speak"), 0, "and has no class methods");

// Callbacks: onAdd after linking (the object is findable), onRemove before unlinking.
$log = "";
function Tracked::onAdd(%this, %id) { $log = $log @ "add:" @ %this.getName() @ "," @ isObject(%id) @ ";"; }
function Tracked::onRemove(%this, %id) { $log = $log @ "remove:" @ %this.describe() @ ";"; }
function Tracked::describe(%this) { return "still linked"; }
%t = new ScriptObject(Watched) { class = Tracked; };
%t.delete();
expectEq($log, "add:Watched,1;remove:still linked;", "callback order");

// The class namespace is unlinked again, so another object can take the class later.
%u = new ScriptObject() { class = Tracked; };
expectEq(%u.describe(), "still linked", "class reusable after the first is gone");
%u.delete();

function Party::onRemove(%this, %id) { $groupLog = "members " @ %this.getCount(); }
function Party::onAdd(%this, %id) { $groupAdded = %this.getClassName(); }
%g = new ScriptGroup() { class = Party; new SimObject(Guest); };
expectEq($groupAdded, "ScriptGroup", "group onAdd runs");
%g.delete();
expectEq($groupLog, "members 1", "group onRemove runs before the members go");
expectEq(isObject(Guest), 0, "and then the members go");

expectEq(%p.internalName, "", "no static internalName on ScriptObject");
%p.internalName = "dyn";
expectEq(%p.getFieldValue("internalName"), "dyn", "it is a dynamic field");
expectEq(%p.getInternalName(), "", "not the object's internal name");

// Class libraries.
%c1 = new ScriptClass() { libraryName = Weapons; className = Sword; };
%c2 = new ScriptClass() { libraryName = Weapons; className = Bow; };
%c3 = new ScriptClass() { className = Loose; };
expectEq(ScriptClassGroup.getCount(), 2, "one library group and the loose class");
%lib = ScriptClassGroup.findObjectByInternalName(Weapons);
expectEq(%lib.getCount(), 2, "both classes share the library");
expectEq(%c1.getGroup(), %lib, "the first made it");
expectEq(%c3.getGroup(), nameToID(ScriptClassGroup), "no library name: directly in the group");

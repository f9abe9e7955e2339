// Static shapes on the crate ghosted over the local pair: damage state, thread, cloak, name and
// mount read back from the client copies; the damage callbacks; the powered flag on a client
// copy; an always-in-scope shape outside every scope; the script methods' edge answers.

$log = "";
$failed = "";
$done = 0;
function expect(%ok, %text) { if (!%ok) $failed = $failed @ "[" @ %text @ "] "; }
function expectEq(%a, %b, %text) { if (%a !$= %b) $failed = $failed @ "[" @ %text @ ": got " @ %a @ "] "; }
function StaticShapeData::onDisabled(%db, %obj, %state) { $log = $log @ "onDisabled " @ %state @ ";"; }
function StaticShapeData::onDestroyed(%db, %obj, %state) { $log = $log @ "onDestroyed " @ %state @ ";"; }

datablock StaticShapeData(NetCrate) { shapeFile = "base/world/crate.dts"; maxDamage = 10; };
expect(isObject(NetCrate), "the crate datablock");

$c = new TestConnection(ServerConnection);
expectEq($c.connectLocal(), "", "connectLocal");
%main = new StaticShape(MainCrate) { dataBlock = NetCrate; position = "0 0 0"; };
%rider = new StaticShape(RiderCrate) { dataBlock = NetCrate; position = "5 0 0"; };
%far = new ScopeAlwaysShape(FarCrate) { dataBlock = NetCrate; position = "90000 0 0"; };
expect(isObject(%main) && isObject(%rider) && isObject(%far), "the shapes are added");
expectEq(%main.getType() & 0x2801, 0x2801, "static and static-shape type bits");
LocalClientConnection.setScopeObject(%main);
LocalClientConnection.activateGhosting();
netStep(64);
gameStep(200);

function clientOf(%obj) { return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%obj)); }
%cmain = clientOf(%main);
expect(isObject(%cmain), "the scope object is ghosted");
expect(isObject(clientOf(%far)), "an always-in-scope shape far away is ghosted");

%main.setDamageLevel(4);
%main.playThread(0, "open");
%main.setCloaked(1);
%main.setShapeName("big crate");
expectEq(%main.mountObject(%rider, 0), 1, "mountObject");
%main.setPoweredState(1);
gameStep(200);
%crider = clientOf(%rider);
expectEq(%cmain.getDamageState(), "Enabled", "the damage state on the client copy");
expect(mAbs(%cmain.getDamageLevel() - 4) < 0.2, "the damage on the client copy: " @ %cmain.getDamageLevel());
expectEq(%cmain.isCloaked(), 1, "setCloaked(1) read back on the client copy");
expectEq(%cmain.getShapeName(), "big crate", "the name on the client copy");
expect(%cmain.getThreadPos(0) > 0, "the thread plays on the client copy: " @ %cmain.getThreadPos(0));
expectEq(%crider.getObjectMount(), %cmain.getId(), "the mount on the client copy");
expectEq(%crider.getMountedObjectNode(0), -1, "a mounted object carries none itself");
expectEq(%cmain.getMountedObjectNode(0), 0, "node 0 on the client copy");
expectEq(%main.getPoweredState(), 1, "powered on the server");
expectEq(%cmain.getPoweredState(), 0, "getPoweredState on a client copy");

%main.setDamageState("Destroyed");
gameStep(100);
expectEq(%cmain.getDamageState(), "Destroyed", "destroyed on the client copy");
expectEq($log, "onDisabled Enabled;onDestroyed Enabled;", "the damage callbacks");

// Script methods' edge answers.
%n = %main.getMountedObjectCount();
expectEq(%main.mountObject(%far, 40), 1, "mountObject(obj, 40)");
expectEq(%main.getMountedObjectCount(), %n, "node 40 mounts nothing");
expectEq(%main.setDamageState("dead"), 0, "setDamageState(dead)");
expectEq(%main.setDamageState("destroyed"), 1, "setDamageState(destroyed)");
%main.setRepairRate(-1);
expectEq(%main.getRepairRate(), 0, "setRepairRate(-1)");
%main.setRechargeRate(-1);
expectEq(%main.getRechargeRate(), -1, "setRechargeRate(-1)");
%d = %main.getDamageLevel();
%main.applyDamage(-5);
%main.applyRepair(0);
expectEq(%main.getDamageLevel(), %d, "applyDamage(-5) and applyRepair(0)");
expectEq(%main.canCloak(), 1, "canCloak");
expectEq(%cmain.getCameraFov(), 0, "getCameraFov on a client copy");

// Unmounted from its carrier a static shape makes no "onUnmount" call; the copy follows.
function StaticShapeData::onUnmount(%db, %obj, %carrier, %node) { $log = $log @ "onUnmount;"; }
%main.unmountObject(%rider);
gameStep(100);
expectEq($log, "onDisabled Enabled;onDestroyed Enabled;", "no onUnmount for a static shape");
expectEq(%crider.isMounted(), 0, "the client copy is unmounted");

// Only the low 24 bits of dynamicType join the type mask.
datablock StaticShapeData(TypedCrate) { shapeFile = "base/world/crate.dts"; dynamicType = 0x7F000100; };
%typed = new StaticShape() { dataBlock = TypedCrate; };
expectEq(%typed.getType() & 0xFF000100, 0x100, "dynamicType's low 24 bits");
%typed.delete();

%rider.delete();
%far.delete();
%main.delete();
$c.delete();
$done = 1;

new ScriptObject(O) { a = 1; b[2] = "t"; };
function O::m(%this, %n) { for (%i = 0; %i < %n; %i++) %this.a += %i; return %this.a; }
$v = O.m(10);
datablock SimDataBlock(D) { x = "y"; };
O.delete();

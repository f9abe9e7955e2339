rem objects and calls
%o = new ScriptObject(B)
%o.a = strlen("abc") @ "x"
$b::x = getWord(%o.a SPC "y", 1)
%o.delete()

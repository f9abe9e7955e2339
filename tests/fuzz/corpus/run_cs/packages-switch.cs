package P { function f(%a) { return %a @ "x"; } };
activatePackage(P);
$r = f(1) SPC eval("return 2;");
switch$ ($r) { case "1x 2": $s = 1; default: $s = 2; }

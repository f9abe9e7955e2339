function fib(%n) { if (%n < 2) return %n; return fib(%n - 1) + fib(%n - 2); }
function add3(%a, %b, %c) { return %a + %b + %c; }
function sum(%n) { %s = 0; for (%i = 0; %i < %n; %i++) { %s += %i * 0.5; if (%i > 5 && %i < 9 || %i == 2) %s -= 1; } while (%n > 0) { %n--; %s = %s + !%n; } return %s; }
function ints(%a, %b) { %m = %a % %b; %s = %a << %b; return %m * 1000 + (%s & 255) + (%a >> 2) - ~%a; }
function deep(%n) { if (%n <= 0) return 0; return deep(%n - 1) + 1; }
function argDeep(%n) { if (%n <= 0) return 0; return add3(1, argDeep(%n - 1), 2); }
function keep(%a) { %b = %a; %c = %a * 1; return %b / 3; }
function run(%k) { %r = ""; for (%i = 0; %i < %k; %i++) %r = %r @ fib(%i) @ "," @ add3(%i, 1) @ sum(%i) @ ints(%i * 99991, %i) @ keep(%i) @ ";"; return %r; }
$s = fib("007") @ keep("1e3") @ add3(1, 2, 3, 4);
$r = run(14) @ deep(500) @ ints(-2147483648, 64) @ keep(1 / 0);
$t = fib(25);

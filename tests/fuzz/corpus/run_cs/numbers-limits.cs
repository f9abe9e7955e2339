function fib(%n) { if (%n < 2) return %n; return fib(%n - 1) + fib(%n - 2); }
function add3(%a, %b, %c) { return %a + %b + %c; }
function sum(%n) { %s = 0; for (%i = 0; %i < %n; %i++) { %s += %i * 0.5; if (%i > 5 && %i < 9 || %i == 2) %s -= 1; } while (%n > 0) { %n--; %s = %s + !%n; } return %s; }
function ints(%a, %b) { %m = %a % %b; %s = %a << %b; return %m * 1000 + (%s & 255) + (%a >> 2) - ~%a; }
function deep(%n) { if (%n <= 0) return 0; return deep(%n - 1) + 1; }
function argDeep(%n) { if (%n <= 0) return 0; return add3(1, argDeep(%n - 1), 2); }
$r = deep(2000);
$s = argDeep(700);

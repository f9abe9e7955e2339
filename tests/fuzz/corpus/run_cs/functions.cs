// Functions, recursion, namespaces, packages, tagged strings.
function fib(%n) {
  if (%n < 2)
    return %n;
  return fib(%n - 1) + fib(%n - 2);
}
expectEq(fib(15), 610, "recursion");

function three(%a, %b, %c) { return %a @ "," @ %b @ "," @ %c; }
expectEq(three(1, 2, 3, 4, 5), "1,2,3", "extra arguments are ignored");
expectEq(three(1), "1,,", "missing parameters read empty");

function lastAssign() { %q = "kept"; }
expectEq(lastAssign(), "kept", "a function without return yields its last string");

function Geo::area(%w, %h) { return %w * %h; }
expectEq(Geo::area(3, 4), 12, "namespace function");

function greet() { return "base"; }
package Loud {
  function greet() { return "loud " @ Parent::greet(); }
};
function callGreet() { return greet(); }
expectEq(callGreet(), "base", "before activation");
activatePackage(Loud);
expectEq(callGreet(), "loud base", "a resolved call site follows the active package");
deactivatePackage(Loud);
expectEq(callGreet(), "base", "and back after deactivation");

function globalParam($gp) { return $gp; }
globalParam("set");
expectEq($gp, "set", "a $ parameter is a global");

%t1 = 'hello';
%t2 = 'hello';
expectEq(%t1, %t2, "a tagged literal gives the same text every time");

function loopTag() { return 'once'; }
%a = loopTag();
%b = loopTag();
expectEq(%a, %b, "a tagged literal run twice is the same");

function deep(%n) { if (%n <= 0) return 0; return 1 + deep(%n - 1); }
expectEq(deep(200), 200, "deep recursion inside arithmetic");

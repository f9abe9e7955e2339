// Statements: if, loops, switch, break and continue.
%s = 0;
for (%i = 0; %i < 10; %i++) {
  if (%i == 3)
    continue;
  if (%i == 7)
    break;
  %s += %i;
}
expectEq(%s, 0 + 1 + 2 + 4 + 5 + 6, "for with continue and break");

%n = 0;
while (%n < 5)
  %n++;
expectEq(%n, 5, "while");

%w = 10;
while (%w < 5)
  %w = 100;
expectEq(%w, 10, "while tests before the first pass");

%d = 10;
do {
  %d++;
} while (%d < 5)
expectEq(%d, 11, "do runs once before testing");

if ("true")
  %t = 1;
else
  %t = 2;
expectEq(%t, 1, "the text true is true");

function classify(%v) {
  switch (%v) {
    case 1:
      return "one";
    case 2 or 3:
      return "two or three";
    default:
      return "many";
  }
}
expectEq(classify(1), "one", "switch case");
expectEq(classify(3), "two or three", "switch or");
expectEq(classify(9), "many", "switch default");

function classifyName(%v) {
  switch$ (%v) {
    case "a":
      return "A";
    case "b":
      return "B";
  }
  return "none";
}
expectEq(classifyName("A"), "A", "switch$ ignores case");
expectEq(classifyName("c"), "none", "switch$ without a match");

%count = 0;
for (%i = 0; %i < 5; %i++) {
  switch (%i) {
    case 2:
      break;
  }
  %count++;
}
expectEq(%count, 2, "break inside a switch inside a loop leaves the loop");

%nested = 0;
for (%i = 0; %i < 3; %i++)
  for (%j = 0; %j < 3; %j++)
    %nested++;
expectEq(%nested, 9, "nested loops");

$sideEffect = 0;
function bump() { $sideEffect++; return 1; }
%z = 0;
%r = %z && bump();
expectEq($sideEffect, 0, "&& does not evaluate its right side after 0");
expectEq(%r, 0, "&& value");
%r = 1 || bump();
expectEq($sideEffect, 0, "|| does not evaluate its right side after non-zero");
%r = 1 && bump();
expectEq($sideEffect, 1, "&& evaluates its right side after non-zero");

rem The second syntax runs on the same interpreter.
function sumTo(%n)
  %s = 0
  for %i = 1, %i <= %n, %i++ do
    %s += %i
  end
  return %s
end
expectEq(sumTo(10), 55, "a loop in the second syntax")
if 1 < 2 then
  %r = "then"
else
  %r = "else"
end
expectEq(%r, "then", "if in the second syntax")
%k = 0
while %k < 3 do
  %k++
end
expectEq(%k, 3, "while in the second syntax")

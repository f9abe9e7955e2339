function fib(%n)
  if %n < 2 then
    return %n
  end
  return fib(%n - 1) + fib(%n - 2)
end
function sum(%n)
  %s = 0
  for %i = 0, %i < %n, %i++ do
    %s += %i * 0.5
  end
  while %n > 0 do
    %n--
    %s = %s + !%n
  end
  return %s
end
function deep(%n)
  if %n <= 0 then
    return 0
  end
  return deep(%n - 1) + 1
end
function run(%k)
  %r = 0
  for %i = 0, %i < %k, %i++ do
    %r += fib(%i) + sum(%i) * 3
  end
  return %r
end
$b::r = run(14) + deep(2000) + deep(500) + fib(25)

function sq(%n)
  return %n * %n
end
for %i = 1, %i <= 10, %i += 2 do
  $b::s += sq(%i)
end
while $b::s > 0 do
  $b::s -= 7
  if $b::s == 3 then
    break
  end
end

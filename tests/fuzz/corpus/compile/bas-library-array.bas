rem Array and FileObject in the second syntax: object creation, method calls and the sorts.
function joinKeys(%a)
  %s = ""
  for %i = 0, %i < %a.count(), %i++ do
    %s = %s @ %a.getKey(%i)
  end
  return %s
end
%a = new Array() end
%a.add("c", 3)
%a.add("a", 10)
%a.add("b", 2)
%a.sortk()
expectEq(joinKeys(%a), "abc", "sortk in the second syntax")
%a.sortn(true)
expectEq(joinKeys(%a), "acb", "sortn descending")
%a.insert("z", 0, -1)
expectEq(joinKeys(%a), "zacb", "insert at the front")
expectEq(%a.getIndexFromKey("B"), 3, "key lookup ignores case")
%a.delete()
%f = new FileObject() end
expect(%f.openForRead("fileobj/crlf.txt"), "openForRead")
%s = ""
while !%f.isEOF() do
  %s = %s @ %f.readLine() @ ";"
end
expectEq(%s, "a;b;c;", "lines in the second syntax")
expect(!%f.openForWrite("fileobj/out.txt"), "openForWrite fails")
%f.delete()

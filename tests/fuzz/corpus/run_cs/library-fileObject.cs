// The FileObject class: disc and zip text files read line by line under the CR/LF rules; writing
// fails on the read-only disc. Run on the disc made by makeDisc.py.

// All the lines of a file, each followed by "|"; "-" when it cannot be opened.
function linesOf(%name) {
  %f = new FileObject();
  if (!%f.openForRead(%name)) {
    %f.delete();
    return "-";
  }
  %s = "";
  for (%n = 0; !%f.isEOF() && %n < 1000; %n++)
    %s = %s @ %f.readLine() @ "|";
  %f.delete();
  return %s;
}

// ---- Line ends ---------------------------------------------------------------------------------
%cases = "fileobj/crlf.txt a|b|c|" TAB      // CR LF, LF, and a last line without an end
         "fileobj/crcr.txt a||b|" TAB       // CR CR is an empty line
         "fileobj/ended.txt one|two|" TAB   // a line end at the very end adds no line
         "fileobj/blank.txt |||" TAB        // LF, CR LF, CR: three empty lines
         "fileobj/mixedcase.txt found|" TAB   // disc names are found ignoring case
         "fileobj/empty.txt " TAB
         "fileobj/absent.txt -";
for (%c = 0; %c < getFieldCount(%cases); %c++) {
  %case = getField(%cases, %c);
  expectEq(linesOf(firstWord(%case)), restWords(%case), "lines of " @ firstWord(%case));
}

%f = new FileObject();
expect(%f.isEOF(), "isEOF before any open");
expectEq(%f.readLine(), "", "readLine before any open");
expect(%f.openForRead("fileobj/crlf.txt"), "open");
expect(!%f.isEOF(), "not at the end after open");
expectEq(%f.readLine() @ %f.readLine() @ %f.readLine(), "abc", "three lines");
expect(%f.isEOF(), "then at the end");
expectEq(%f.readLine(), "", "and readLine gives the empty string");
expectEq(%f.readLine(), "", "again");
expect(%f.openForRead("fileobj/ended.txt"), "reopen");
expectEq(%f.readLine(), "one", "opening again discards the previous file's lines");
expect(!%f.openForRead("fileobj/absent.txt"), "open of a missing file fails");
expect(%f.isEOF(), "and leaves the object closed");
expectEq(%f.readLine(), "", "with no lines");
expect(%f.openForRead("fileobj/empty.txt"), "an empty file opens");
expect(%f.isEOF(), "and is at the end at once");
expect(%f.openForRead("fileobj/crlf.txt"), "open once more");
%f.close();
expect(%f.isEOF(), "close discards the lines");
expectEq(%f.readLine(), "", "closed: no line");
expect(!%f.openForRead(""), "an empty name names no file");
%f.delete();

// ---- Zip volumes ------------------------------------------------------------------------------
addResPath("fileobj");
expectEq(linesOf("fileobj/vol/zipped/lines.txt"), "a|b|c|", "a stored zip member");
%f = new FileObject();
expect(%f.openForRead("fileobj/vol/zipped/many.txt"), "a deflated zip member");
for (%i = 0; %i < 200 && !%f.isEOF(); %i++)
  if (%f.readLine() !$= ("line " @ %i))
    break;
expectEq(%i, 200, "its 200 numbered lines");
%long = %f.readLine();
expectEq(strlen(%long) SPC getSubStr(%long, 4990, 10), "5000 xxxxxxxxxx", "a 5,000-byte line whole");
expectEq(%f.readLine(), "last", "the last line");
expect(%f.isEOF(), "end of the member");
%f.delete();

// ---- Writing fails on this console -----------------------------------------------------------------
%f = new FileObject();
expect(!%f.openForWrite("fileobj/out.txt"), "openForWrite fails");
expect(!%f.openForAppend("fileobj/crlf.txt"), "openForAppend fails");
expect(!%f.openForWrite("newfolder/out.txt"), "openForWrite in a new folder fails");
%f.writeLine("lost");
%o = new ScriptObject(FileObjectProbe) { answer = 42; };
%f.writeObject(%o);
%f.writeObject(FileObjectProbe, "%obj = ");
%f.writeObject("NoSuchObject");
%f.close();
expect(!isFile("fileobj/out.txt"), "nothing was created");
expectEq(linesOf("fileobj/crlf.txt"), "a|b|c|", "the file opened for append is unchanged");
%o.delete();
// An object opened for reading and then for writing loses its lines.
expect(%f.openForRead("fileobj/crlf.txt"), "read");
expect(!%f.openForWrite("fileobj/out.txt"), "then write");
expect(%f.isEOF(), "the lines are gone");
%f.delete();

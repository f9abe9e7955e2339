// Chunk files through the resource manager, on the disc that makeDisc.py writes with the
// project's independent writer (tools/chunkWriter.py).

// ---- Loading -----------------------------------------------------------------------------------
%hello = loadChunkFile("chunks/hello.chunk");
expect(%hello > 0, "hello.chunk loads");
expectEq(%hello.getClassName(), "TextChunk", "hello.chunk root class");
expectEq(%hello.textData, "Hello", "hello.chunk text");
expectEq(%hello.getGroup().getName(), "ChunkFileGroup", "a loaded root joins ChunkFileGroup");
expectEq(loadChunkFile("chunks/hello.chunk"), %hello, "loading again gives the cached root");

%tree = loadChunkFile("chunks/tree.chunk");
expectEq(%tree.getClassName(), "SimChunk", "tree root class");
expectEq(%tree.getCount(), 2, "tree root children");
expectEq(%tree.getObject(0).textData, "first", "first child keeps its place");
expectEq(%tree.getObject(1).textData, "second", "second child keeps its place");
expectEq(%tree.getObject(1).getGroup(), %tree, "children belong to their parent chunk");

// Text bodies of the older versions, and an inner length above the outer one (cut to the outer).
%cases = "version1.chunk Old text" TAB
         "version0.chunk " TAB
         "inner.chunk Hel";
for (%c = 0; %c < getFieldCount(%cases); %c++) {
  %case = getField(%cases, %c);
  %id = loadChunkFile("chunks/" @ firstWord(%case));
  expectEq(%id.getClassName(), "TextChunk", firstWord(%case) @ " class");
  expectEq(%id.textData, restWords(%case), firstWord(%case) @ " text");
}

// A version newer than the class supports, and an unknown code: kept as unknown chunks with
// their children.
%new = loadChunkFile("chunks/text3.chunk");
expectEq(%new.getClassName(), "UnknownChunk", "TEXT version 3 class");
expectEq(%new.getCount(), 1, "TEXT version 3 keeps its child");
expectEq(%new.getObject(0).textData, "kept", "TEXT version 3 child text");
%abcd = loadChunkFile("chunks/abcd.chunk");
expectEq(%abcd.getClassName(), "UnknownChunk", "ABCD class");
expectEq(%abcd.getCount(), 2, "ABCD keeps its children");
expectEq(%abcd.getObject(1).textData, "child two", "ABCD child order");

// A tree exactly at the nesting limit loads.
%deep = loadChunkFile("chunks/deep1000.chunk");
expect(%deep > 0, "1,000 levels load");
%walk = %deep;
for (%n = 1; %walk.getCount() == 1 && %n < 5000; %n++)
  %walk = %walk.getObject(0);
expectEq(%n, 1000, "1,000 levels deep");

// ---- Refused files -----------------------------------------------------------------------------
// A failed load leaves none of the chunks it made: the next object takes the next id.
%marker = new SimObject();
%groupCount = ChunkFileGroup.getCount();
%bad = "badmagic.chunk past.chunk future.chunk missing.chunk truncated.chunk hugebody.chunk " @
       "hugecount.chunk deep2000.chunk badchild.chunk";
for (%i = 0; %i < getWordCount(%bad); %i++) {
  %name = getWord(%bad, %i);
  expectEq(loadChunkFile("chunks/" @ %name), 0, %name @ " is refused");
}
expectEq(ChunkFileGroup.getCount(), %groupCount, "refused files add no root");
%after = new SimObject();
%leftovers = 0;
for (%id = %marker + 1; %id < %after; %id++)
  if (isObject(%id))
    %leftovers++;
expectEq(%leftovers, 0, "refused files leave no chunks behind");
%marker.delete();
%after.delete();

// ---- Saving ------------------------------------------------------------------------------------
// The disc cannot be written: saving fails, and so does a root that is not a chunk.
expectEq(saveChunkFile(%tree, "chunks/out.chunk"), false, "saveChunkFile on the read-only disc");
%plain = new SimObject();
expectEq(saveChunkFile(%plain, "chunks/out.chunk"), false, "saveChunkFile of a non-chunk");
expectEq(saveChunkFile("NoSuchObject", "chunks/out.chunk"), false, "saveChunkFile of nothing");
%plain.delete();

// Deleting a root: the cached file then has no root.
%hello.delete();
expectEq(loadChunkFile("chunks/hello.chunk"), 0, "a cached file whose root was deleted");

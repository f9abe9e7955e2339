// Datablock ids, redeclaration, the datablock group and "deleteDataBlocks".
// Each file runs on a fresh sim with the datablock counters at their start values. A datablock
// declaration needs at least one field.
datablock SimDataBlock(DbFirst) { size = 1; };
datablock SimDataBlock(DbSecond) { note = "x"; };
expectEq(nameToID(DbFirst), 3, "the first datablock takes id 3");
expectEq(nameToID(DbSecond), 4, "the next one id 4");
expectEq(DbFirst.getGroup(), nameToID(DataBlockGroup), "datablocks live in DataBlockGroup");
expectEq(DataBlockGroup.getCount(), 2, "both are in the group");

datablock SimDataBlock(DbFirst) { size = 2; };
expectEq(nameToID(DbFirst), 3, "redeclaring keeps the object");
expectEq(DbFirst.size, 2, "and takes the new fields");
expectEq(DataBlockGroup.getCount(), 2, "and adds nothing");
datablock ProbeData(DbFirst) { size = 3; };
expectEq(DbFirst.getClassName(), "SimDataBlock", "redeclaring with another class fails");
expectEq(DbFirst.size, 2, "and leaves the old one alone");
expectEq(new SimDataBlock(NotADatablockForm).getId() > 1026, 1, "'new' gives an ordinary id");
expectEq(NotADatablockForm.getGroup() != nameToID(DataBlockGroup), 1, "outside the group");
datablock SimObject(PlainObj) { note = "x"; };
expectEq(isObject(PlainObj), 0, "a non-datablock class is refused");

datablock ProbeData(WillFail) { failPreload = 1; };
expectEq(isObject(WillFail), 0, "a failed preload deletes the datablock");
datablock ProbeData(WillPass) { note = "x"; };
expectEq(nameToID(WillPass), 6, "ids are not reused before a reset (5 went to the failed one)");

deleteDataBlocks();
expectEq(DataBlockGroup.getCount(), 0, "deleteDataBlocks empties the group");
expectEq(isObject(DbFirst), 0, "and deletes the datablocks");
datablock SimDataBlock(DbAgain) { note = "x"; };
expectEq(nameToID(DbAgain), 3, "ids start at 3 again");

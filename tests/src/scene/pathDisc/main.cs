// Mission paths in the running program: every answer is one "RESULT name: value" line; the frame
// limit ends the run. The paths are numbered level by level through the mission's groups: the
// nested path comes after the paths of the mission group itself.
new SimGroup(MissionGroup) {
  new Path(First) {
    new Marker(A) { position = "0 0 0"; seqNum = 3; msToNext = 1000; };
    new Marker(B) { position = "10 0 0"; seqNum = 1; msToNext = 2000; };
    new Marker(C) { position = "10 10 0"; seqNum = 2; msToNext = 500; };
  };
  new SimGroup(Nested) {
    new Path(Third) {
      new Marker() { position = "0 0 5"; };
    };
  };
  new Path(Second) {
    new Marker() { position = "0 0 1"; };
  };
};
new Path(Outside) {
  new Marker() { position = "5 5 5"; };
};

function ids()
{
  return First.getPathId() SPC Second.getPathId() SPC Third.getPathId() SPC Outside.getPathId();
}

echo("RESULT before: " @ ids());
pathOnMissionLoadDone();
echo("RESULT ids: " @ ids());
echo("RESULT seqNum: " @ A.seqNum SPC B.seqNum SPC C.seqNum);
pathOnMissionLoadDone();
echo("RESULT again: " @ ids());

// The shape viewer screen, opened by remote MINUS on the first screen and closed by B: the demo
// crate in a full-screen viewer view playing "spin", with the viewer's thread and sequence lists
// and a debug line naming the shape. The crate leaves the client scene again when the screen
// closes, so it never shows in the 3D world. Its objects are made when it first opens, so the
// ids of the screens built before stay as they are.
function viewerBuild()
{
  new GuiControlProfile(DemoViewerDebugProfile) { modal = true; fontType = "Kalvo Mono";
    fontSize = 14; fontColor = "230 230 230 255"; };
  new ActionMap(DemoViewerMap);
  DemoViewerMap.bind(wiimote0, buttonB, viewerBack);
  new GuiControl(DemoViewer) { profile = DemoScreenProfile; position = "0 0"; extent = "640 480";
    new ShowTSCtrl(DemoViewerView) { position = "0 0"; extent = "640 480"; };
    new DebugView(DemoViewerDebug) { profile = DemoViewerDebugProfile; position = "16 16";
      extent = "400 60"; };
    new GuiTextListCtrl(threadList) { profile = DemoListProfile; position = "500 40";
      extent = "120 16"; };
    new GuiTextListCtrl(sequenceList) { profile = DemoListProfile; position = "500 80";
      extent = "120 48"; };
  };
}

function viewerShow(%down)
{
  if (!%down)
    return;
  if (!isObject(DemoViewer))
    viewerBuild();
  DemoScreenMap.pop();
  DemoViewerMap.push();
  Canvas.setContent(DemoViewer);
  showShapeLoad("world/crate.dts");
  %spin = sequenceList.findTextIndex("spin");
  if (%spin >= 0)
  {
    sequenceList.setSelectedRow(%spin);
    showSelectSequence();
  }
  DemoViewerDebug.setText(0, "world/crate.dts: spin", "1 0.8 0.3");
  DemoViewerDebug.setText(1, "B: back");
}

function viewerBack(%down)
{
  if (!%down)
    return;
  while (isObject(showSet) && showSet.getCount())
    showSet.getObject(0).delete();
  DemoViewerMap.pop();
  DemoScreenMap.push();
  Canvas.setContent(DemoScreen);
}

DemoScreenMap.bind(wiimote0, buttonMinus, viewerShow);

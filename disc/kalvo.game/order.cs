// The playable order of the demo disc: the theater order loaded by kalvo.game/data/load.cs, from
// its opening movie to the saved score. Remote button 2 on the first screen starts it:
//   1. the opening movie with its subtitles in the 20-pixel bitmap font; A skips it;
//   2. the opening talk dialog: per monologue its background, characters, the speaker's portrait
//      and the text in the monologue's colour; A steps to the next monologue;
//   3. the briefing of the current task: its name, its descriptions in their colours and its
//      "before" pictures; A starts the play;
//   4. the play screen: a game viewport looking from the marker's "cam" node at the paint wall,
//      the brush following the pointer 1 unit in front of the wall, painted onto the wall by the
//      projector while A is held, with the tool's name over the brush and a clock counting the
//      step; when the step's time is over, the painted share (texels above 127, in percent) times
//      10 is the task's score, stored with its rank in the active profile and saved;
//   5. the result below the wall (read back from the profile) with the "after" pictures; A goes
//      back to the first screen.
// The screens and the scene are built when the order is first started, like the demo's other
// screens, so that objects made at start keep their ids. The scene stands at $Order::origin,
// beyond the 3D world's far plane (1000 units from its crates), as the two share the local
// connection when both are entered; the order's camera is the connection's control object
// while the order runs, so that its scene is in scope.
// The data's picture names carry no extension: the files are PNGs (tools/makeGamePictures.py).

$Order::origin = "0 1000 0";
// The profile's city of the demo's orders.
$Order::city = 0;
// Percent painted from which rank 3 and rank 2 are given; any paint gives rank 1.
$Order::rank3Percent = 90;
$Order::rank2Percent = 50;
// The coverage value above which a texel counts as painted.
$Order::paintedAbove = 127;

// A data picture name as a file.
function orderPicture(%name)
{
  return %name $= "" ? "" : %name @ ".png";
}

// A bitmap-font text's colour from a "red green blue alpha" text of the game data.
function orderTextColour(%text, %colour)
{
  %text.setColor(getWord(%colour, 0), getWord(%colour, 1), getWord(%colour, 2),
                 getWord(%colour, 3));
}

// A grandchild's position in the virtual layout, as demoLayout places a screen's children.
function orderPlace(%control)
{
  %control.setPositionVirtual(getWord(%control.position, 0), getWord(%control.position, 1));
}

// ---- Building ----------------------------------------------------------------------------------

function orderBuildScreens()
{
  new GuiControlProfile(OrderBlackProfile) { modal = true; opaque = true; fillColor = "0 0 0 255"; };
  new GuiControlProfile(OrderPanelProfile) { modal = false; opaque = true; fillColor = "16 16 32 255";
    border = 1; borderColor = "150 170 210 255"; };
  new GuiControlProfile(OrderLabelProfile) { modal = false; fontType = "Kalvo Sans"; fontSize = 16;
    fontColor = "255 255 255 255"; justify = "center"; opaque = true; fillColor = "20 30 60 255"; };
  new GuiControlProfile(OrderResultProfile) { modal = false; fontType = "Kalvo Sans"; fontSize = 24;
    fontColor = "255 230 150 255"; justify = "left"; };
  new GuiControlProfile(OrderClockProfile) { modal = false; fontType = "Kalvo Sans"; fontSize = 24; };

  // The movie, centred on black, its subtitle below it.
  new GuiControl(OrderMovie) { profile = OrderBlackProfile; position = "0 0"; extent = "640 480";
    new GuiTHPCtrl(OrderMoviePlayer) { position = "0 0"; extent = "640 480";
      backgroundColor = "0 0 0 255"; stopOnSleep = true; };
    new GuiBitmapTextExtCtrl(OrderSubtitle) { position = "40 410"; extent = "560 30"; minExtent = "0 0";
      font = "kalvo.game/fonts/KalvoSans20.fnt"; align = "center"; color = "1 1 1 1"; };
  };

  // The talk dialog: the stage over the whole screen, up to four characters on it, and a panel
  // with the speaker's portrait and the monologue's text.
  new GuiControl(OrderDialog) { profile = OrderBlackProfile; position = "0 0"; extent = "640 480";
    new GuiBitmapExCtrl(OrderStage) { position = "0 0"; extent = "640 480"; };
    new GuiBitmapExCtrl(OrderCharacter0) { position = "60 100"; extent = "128 256"; };
    new GuiBitmapExCtrl(OrderCharacter1) { position = "196 100"; extent = "128 256"; };
    new GuiBitmapExCtrl(OrderCharacter2) { position = "332 100"; extent = "128 256"; };
    new GuiBitmapExCtrl(OrderCharacter3) { position = "468 100"; extent = "128 256"; };
    new GuiControl(OrderTalkPanel) { profile = OrderPanelProfile; position = "20 368";
      extent = "600 96"; };
    new GuiBitmapExCtrl(OrderPortrait) { position = "36 384"; extent = "64 64"; };
    new GuiBitmapTextExtCtrl(OrderTalk) { position = "116 380"; extent = "490 76"; minExtent = "0 0";
      font = "kalvo.game/fonts/KalvoSans20.fnt"; align = "left"; color = "1 1 1 1"; };
  };

  // The briefing: the task's name, its pictures before the work, and its descriptions (up to
  // five, two lines each).
  new GuiControl(OrderBriefing) { profile = DemoScreenProfile; position = "0 0"; extent = "640 480";
    new GuiBitmapTextExtCtrl(OrderTaskName) { position = "40 24"; extent = "560 38"; minExtent = "0 0";
      font = "kalvo.game/fonts/KalvoSans32.fnt"; align = "center"; color = "1 0.902 0.588 1"; };
    new GuiBitmapExCtrl(OrderBriefBackground) { position = "40 90"; extent = "256 128"; };
    new GuiBitmapExCtrl(OrderBriefRender) { position = "440 90"; extent = "128 128"; };
  };
  for (%i = 0; %i < 5; %i++)
    OrderBriefing.add(new GuiBitmapTextExtCtrl("OrderBriefText" @ %i) { position = "40" SPC 236 + 48 * %i;
      extent = "560 48"; minExtent = "0 0"; font = "kalvo.game/fonts/KalvoSans20.fnt";
      align = "left"; color = "1 1 1 1"; });

  // The play screen: the view through the order's camera, the tool's name over the brush, the
  // clock at the top; the result panel below the wall once the step is over.
  new GuiControl(OrderPlay) { profile = OrderBlackProfile; position = "0 0"; extent = "640 480";
    new GuiViewport(OrderView) { position = "0 0"; extent = "640 480";
      new Gui3DProjectionCtrl(OrderLabel) { extent = "80 20"; offsetWorld = "0 0 3"; vAlign = 2;
        autoDelete = false;
        new GuiTextCtrl(OrderLabelText) { profile = OrderLabelProfile; position = "0 0";
          extent = "80 20"; };
      };
      new GuiClockHud(OrderClock) { profile = OrderClockProfile; position = "280 16";
        extent = "80 30"; showFill = true; fillColor = "0.1 0.1 0.2 1"; showFrame = true;
        frameColor = "0.6 0.7 0.8 1"; textColor = "1 1 1 1"; };
      new GuiControl(OrderResult) { profile = OrderPanelProfile; position = "40 352";
        extent = "560 112"; visible = false;
        new GuiBitmapExCtrl(OrderResultBackground) { position = "8 8"; extent = "192 96"; };
        new GuiBitmapExCtrl(OrderResultRender) { position = "208 8"; extent = "96 96"; };
        new GuiTextCtrl(OrderScoreText) { profile = OrderResultProfile; position = "320 20";
          extent = "230 30"; };
        new GuiTextCtrl(OrderRankText) { profile = OrderResultProfile; position = "320 60";
          extent = "230 30"; };
      };
    };
  };
  demoLayout(OrderMovie);
  demoLayout(OrderDialog);
  demoLayout(OrderBriefing);
  orderPlace(OrderClock);
  orderPlace(OrderResult);

  new ActionMap(OrderMovieMap);
  OrderMovieMap.bind(wiimote0, buttonA, orderMovieSkip);
  new ActionMap(OrderDialogMap);
  OrderDialogMap.bind(wiimote0, buttonA, orderDialogNext);
  new ActionMap(OrderBriefingMap);
  OrderBriefingMap.bind(wiimote0, buttonA, orderPlayStart);
  new ActionMap(OrderPlayMap);
  OrderPlayMap.bind(wiimote0, buttonA, orderPlayButton);
}

// The scene: the marker dummy whose "cam" node places the camera, the paint wall, the brush and
// the projector that paints the brush onto the wall from 10 units in front of it. The local
// connection is shared with the 3D world (demoConnectLocal, world.cs).
function orderBuildScene()
{
  datablock CameraData(OrderCameraData) { mass = 1; };
  datablock ObjectDummyData(OrderMarkerData) { shapeFile = "kalvo.game/shapes/marker.dts"; };
  datablock StaticShapeData(OrderWallData) { shapeFile = "kalvo.game/shapes/paintwall.dts"; };
  datablock StaticShapeData(OrderBrushData) { shapeFile = "kalvo.game/shapes/brush.dts"; };
  datablock StaticShapeData(OrderProjectorData) { shapeFile = "kalvo.game/shapes/projector.dts"; };

  %ghosting = demoConnectLocal("Order");
  new ObjectDummy(OrderMarker) { dataBlock = OrderMarkerData; position = $Order::origin; };
  new Camera(OrderCamera) { dataBlock = OrderCameraData; };
  // The node's rotation is in the marker's object space; the marker stands unrotated.
  %cam = OrderMarker.getDummyTransform("cam");
  OrderCamera.setTransform(%cam);
  // Lighting: until the world has a sun, the wall and the brush take a grey ambient light of
  // their own (their sides then show their textures as they are).
  new StaticShape(OrderWall) { dataBlock = OrderWallData; position = $Order::origin;
    useCustomAmbientLighting = true; customAmbientLighting = "1 1 1 1"; };
  new StaticShape(OrderBrush) { dataBlock = OrderBrushData;
    position = OrderMarker.getDummyPosition("start");
    useCustomAmbientLighting = true; customAmbientLighting = "1 1 1 1"; };
  %light = VectorAdd($Order::origin, "0 -10 8");
  new Projector(OrderProjector) { dataBlock = OrderProjectorData; position = %light;
    toolId = OrderBrush.getId(); surfaceId = OrderWall.getId(); lightPos = %light;
    lightDir = "0 10 0"; projDist = 20; enabled = false; };
  if (%ghosting)
    LocalClientConnection.activateGhosting();
  OrderView.Camera = OrderCamera.getId();
  OrderView.setRayLenght(200);
}

// ---- Running -----------------------------------------------------------------------------------

function orderSwitch(%fromMap, %toMap, %screen)
{
  %fromMap.pop();
  %toMap.push();
  Canvas.setContent(%screen);
}

// Remote button 2 on the first screen.
function orderStart(%down)
{
  if (!%down)
    return;
  if (!isObject(OrderMovie))
  {
    orderBuildScreens();
    orderBuildScene();
    // The save files are set up by the next platform step, which loads the three profiles.
    FlashStreamInit();
  }
  Order.setTaskCurrent(0);
  Order.setStepCurrent(0);
  // Remote 1's pointer is followed but not drawn, and its A goes to the order's buttons, not to
  // the controls under it; on the play screen the brush shows where it points.
  $Order::cursorWasShown = Canvas.isCursorShown(0);
  Canvas.hideCursor(0);
  $Order::prevControl = LocalClientConnection.getControlObject();
  LocalClientConnection.setControlObject(OrderCamera);
  orderSwitch(DemoScreenMap, OrderMovieMap, OrderMovie);
  OrderMoviePlayer.setFile(Order.getOpeningVideo());
  OrderMoviePlayer.setSubtitles(Order.getOpeningSubtitle());
  OrderSubtitle.setText("");
  $Order::subtitle = "";
}

function orderMovieSkip(%down)
{
  if (%down)
    orderDialogStart(OrderMovieMap);
}

function OrderSubtitle::onPreRender(%this)
{
  if (OrderMoviePlayer.isDone())
  {
    orderDialogStart(OrderMovieMap);
    return;
  }
  %line = OrderMoviePlayer.getCurrentSubtitle();
  if (%line !$= $Order::subtitle)
  {
    $Order::subtitle = %line;
    %this.setText(%line);
  }
}

function orderDialogStart(%fromMap)
{
  if (!isObject(OrderTalkDialog))
    new TalkDialog(OrderTalkDialog);
  OrderTalkDialog.load(Order.getOpeningDialog());
  $Order::monologue = 0;
  orderSwitch(%fromMap, OrderDialogMap, OrderDialog);  // the movie sleeps and stops
  orderShowMonologue();
}

// The current monologue on the dialog screen. A character's effect "fadein" fades it in over
// half a second; any other effect shows it at once.
function orderShowMonologue()
{
  %d = OrderTalkDialog;
  %d.setMonologueCurrent($Order::monologue);
  OrderStage.setBitmap(orderPicture(%d.getCurrentBackground()));
  OrderPortrait.setBitmap(orderPicture(%d.getCurrentPortrait()));
  for (%i = 0; %i < 4; %i++)
  {
    %c = "OrderCharacter" @ %i;
    %bitmap = %d.getCurrentCharacterBitmap(%i);
    %c.setVisible(%bitmap !$= "");
    %c.setBitmap(orderPicture(%bitmap));
    if (%d.getCurrentCharacterEffect(%i) $= "fadein")
    {
      %c.setColor(1, 1, 1, 0);
      %c.setFadetoColor(1, 1, 1, 1, 2);
    }
    else
      %c.setColor(1, 1, 1, 1);
  }
  orderTextColour(OrderTalk, %d.getCurrentColor());
  OrderTalk.setText(DemoLang.getString(%d.getCurrentTextID()));
}

function orderDialogNext(%down)
{
  if (!%down)
    return;
  $Order::monologue++;
  if ($Order::monologue < OrderTalkDialog.getMonologueCount())
    orderShowMonologue();
  else
    orderBriefingStart();
}

// The current task's briefing: its descriptions are read from the first until the order has
// none left (at most five).
function orderBriefingStart()
{
  orderSwitch(OrderDialogMap, OrderBriefingMap, OrderBriefing);  // the texts fit once awake
  OrderTaskName.setText(DemoLang.getString(Order.getTaskNameID()));
  OrderBriefBackground.setBitmap(orderPicture(Order.getTaskBackgroundBefore()));
  OrderBriefRender.setBitmap(orderPicture(Order.getTaskRenderBefore()));
  Order.setTaskCurrent(Order.getTaskID());  // the descriptions from the first
  for (%i = 0; %i < 5; %i++)
  {
    %text = "OrderBriefText" @ %i;
    %shown = Order.getTaskDescCount() > 0;
    %text.setVisible(%shown);
    if (!%shown)
      continue;
    orderTextColour(%text, Order.getTaskDescColor());
    %text.setText(DemoLang.getString(Order.getTaskDescID()));
    Order.advanceTaskDescID();
  }
}

// The play of the current step: the projector takes the step's paint rate, radius and mode (a
// full reset, so that the client copy starts a new, clear projection in that mode).
function orderPlayStart(%down)
{
  if (!%down)
    return;
  Tools.setToolCurrent(Order.getStepTool());
  OrderLabelText.setText(DemoLang.getString(Tools.getToolNameID()));
  OrderProjector.projBitValue = Order.getStepVisual("bitvalue");
  OrderProjector.projRadius = Order.getStepVisual("radius");
  OrderProjector.projMode = Order.getStepVisual("mode");
  OrderProjector.enabled = false;
  OrderProjector.fullReset();
  OrderBrush.setTransform(OrderMarker.getDummyPosition("start") SPC "1 0 0 0");
  OrderLabel.setAttachedTo(OrderBrush.getId());
  OrderResult.setVisible(false);
  OrderClock.setTime(0);
  $Order::playing = true;
  orderSwitch(OrderBriefingMap, OrderPlayMap, OrderPlay);
  $Order::stepEnd = schedule(Order.getStepTime() * 1000, 0, orderStepEnd);
}

// Every frame of the play: the brush goes 1 unit in front of the wall where the pointer meets it
// (it stays where it was while the pointer is off the wall). The hit's normal comes back moved
// as a point by the wall's transform, so the wall's position is taken off again.
function OrderClock::onPreRender(%this)
{
  if (!$Order::playing)
  {
    %this.setTime($Order::stepTime);  // the clock stands at the step's end
    return;
  }
  %hit = OrderView.testShapeOverMouse(OrderWall, 0, true);
  if (getWord(%hit, 0) != OrderWall.getId())
    return;
  %normal = VectorNormalize(VectorSub(getWords(%hit, 4, 6), OrderWall.getPosition()));
  OrderBrush.setTransform(VectorAdd(getWords(%hit, 1, 3), %normal) SPC "1 0 0 0");
}

// A held paints; after the step, A goes back to the first screen.
function orderPlayButton(%down)
{
  if ($Order::playing)
    OrderProjector.disablePaint(!%down);
  else if (%down)
    orderLeave();
}

function orderRank(%percent)
{
  if (%percent >= $Order::rank3Percent)
    return 3;
  if (%percent >= $Order::rank2Percent)
    return 2;
  return %percent > 0 ? 1 : 0;
}

function orderStepEnd()
{
  $Order::playing = false;
  $Order::stepTime = Order.getStepTime();
  OrderProjector.disablePaint(true);
  %percent = OrderProjector.getFillPercentage($Order::paintedAbove);
  %order = Order.getOrderID();
  %task = Order.getTaskID();
  Profiles.SetTaskScore($Order::city, %order, %task, %percent * 10);
  Profiles.SetTaskRank($Order::city, %order, %task, orderRank(%percent));
  Profiles.SetOrderVisited($Order::city, %order, 1);
  if (!Profiles.SaveActiveProfile())
    warn("Order: the profile was not saved");
  echo("Order: " @ %percent @ "% painted");
  // The result as the profile holds it.
  OrderScoreText.setText(DemoLang.getString("$Kalvo::txtScore") @ ": " @
                         Profiles.GetTaskScore($Order::city, %order, %task));
  OrderRankText.setText(DemoLang.getString("$Kalvo::txtRank") @ ": " @
                        Profiles.GetTaskRank($Order::city, %order, %task));
  OrderResultBackground.setBitmap(orderPicture(Order.getTaskBackgroundAfter()));
  OrderResultRender.setBitmap(orderPicture(Order.getTaskRenderAfter()));
  OrderResult.setVisible(true);
}

function orderLeave()
{
  cancel($Order::stepEnd);
  $Order::playing = false;
  OrderProjector.disablePaint(true);
  if (isObject($Order::prevControl))
    LocalClientConnection.setControlObject($Order::prevControl);
  if ($Order::cursorWasShown)
    Canvas.showCursor(0);
  orderSwitch(OrderPlayMap, DemoScreenMap, DemoScreen);
}

// The game's data of the demo disc, run by main.cs at start: the text-id globals that the order,
// tool and dialog files name (read when a file is loaded; the dialog's are read by the order's
// script), then the tools and the theater order. The ids are string positions in the demo's
// language table (disc/lang/demo_*.txt, ids 9 to 25 behind the first screen's).
$Kalvo::txtTheaterName = 9;
$Kalvo::txtTheaterDesc = 10;
$Kalvo::txtTaskCompleted = 11;
$Kalvo::txtTaskTimeout = 12;
$Kalvo::txtTheaterTask1 = 13;
$Kalvo::txtTheaterTask1Desc1 = 14;
$Kalvo::txtTheaterTask1Desc2 = 15;
$Kalvo::txtJoeName = 16;
$Kalvo::txtJoeDesc = 17;
$Kalvo::txtToolBrush = 18;
$Kalvo::txtToolBrushDesc = 19;
$Kalvo::txtToolPencil = 20;
$Kalvo::txtToolPencilDesc = 21;
$Kalvo::txtTheaterOpen1 = 22;
$Kalvo::txtTheaterOpen2 = 23;
$Kalvo::txtScore = 24;
$Kalvo::txtRank = 25;
new KalvoTools(Tools);
Tools.load("kalvo.game/data/tools.xml");
new KalvoOrder(Order);
Order.load("theater");

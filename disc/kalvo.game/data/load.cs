// The game's data of the demo disc, run by main.cs at start: the text-id globals that the order
// and tool files name (read when a file is loaded), then the tools and the theater order.
$Kalvo::txtTheaterName = 100;
$Kalvo::txtTheaterDesc = 101;
$Kalvo::txtTaskCompleted = 102;
$Kalvo::txtTaskTimeout = 103;
$Kalvo::txtTheaterTask1 = 110;
$Kalvo::txtTheaterTask1Desc1 = 111;
$Kalvo::txtTheaterTask1Desc2 = 112;
$Kalvo::txtJoeName = 120;
$Kalvo::txtJoeDesc = 121;
$Kalvo::txtToolBrush = 130;
$Kalvo::txtToolBrushDesc = 131;
$Kalvo::txtToolPencil = 132;
$Kalvo::txtToolPencilDesc = 133;
new KalvoTools(Tools);
Tools.load("kalvo.game/data/tools.xml");
new KalvoOrder(Order);
Order.load("theater");

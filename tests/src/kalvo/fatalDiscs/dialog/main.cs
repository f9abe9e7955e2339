// A damaged dialog file read during an order, with frames running and objects in the world's
// bins, ends the program (status 1 and its alert) without tearing the world down under it.
new KalvoOrder(Order);
Order.load("theater");
function readDialog()
{
  new TalkDialog(Talk);
  Talk.load("talk/cut.xml");
  echo("RESULT reached");
}
schedule(100, 0, readDialog);

// A tool file whose root is not `tools` ends the program.
new KalvoTools(Tools);
Tools.load("kalvo.game/data/tools.xml");
echo("RESULT reached");

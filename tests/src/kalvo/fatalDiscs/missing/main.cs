// A building whose order file is not on the disc ends the program.
new KalvoOrder(Order);
Order.load("park");
echo("RESULT reached");

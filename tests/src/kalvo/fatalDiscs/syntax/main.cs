// An order file with a syntax error ends the program with the parser's description and position.
new KalvoOrder(Order);
Order.load("theater");
echo("RESULT reached");

// An order file that names another building ends the program.
new KalvoOrder(Order);
Order.load("theater");
echo("RESULT reached");

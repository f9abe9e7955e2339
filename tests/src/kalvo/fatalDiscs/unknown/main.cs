// A name that is no building ends the program.
new KalvoOrder(Order);
Order.load("nowhere");
echo("RESULT reached");

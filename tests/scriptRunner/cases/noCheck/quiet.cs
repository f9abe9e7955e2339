// Runs, but checks nothing.
$a = 1;

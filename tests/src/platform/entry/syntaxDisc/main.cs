// An entry script with a syntax error on line 8: what compiled before it runs, then the start
// fails.
function before()
{
  echo("before the error");
}
before();
function broken( {

// A fatal error from script ends the runner with a failure.
expect(1, "before");
quitWithErrorMessage("giving up");

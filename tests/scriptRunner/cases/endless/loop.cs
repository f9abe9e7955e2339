// Never ends: the run budget stops it, the failure names this file, and the next file runs.
expect(true, "the loop is reached");
while (1) {}

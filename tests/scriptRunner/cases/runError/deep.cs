// Unbounded recursion ends the run at the nesting limit: the last check never runs.
function f(%n) { return f(%n + 1); }
expect(1, "before");
f(0);
expect(1, "after");

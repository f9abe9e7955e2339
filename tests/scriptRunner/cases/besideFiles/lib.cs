// Defines what main.cs uses (and checks that it loads).
function libValue() { return 42; }
expect(1, "the library loads");

// The folder is the disc: a file beside this one can be run.
expect(exec("lib.cs"), "exec of a file beside");
expectEq(libValue(), 42, "a function the file beside defines");

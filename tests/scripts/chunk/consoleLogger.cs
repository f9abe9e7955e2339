// ConsoleLogger from scripts: creation arguments, attach and detach, and the "level" field. The
// disc is read-only, so the files stay unwritten while the loggers attach.

%none = new ConsoleLogger(noArgs);
expectEq(isObject(%none), false, "a logger without a file name is not created");
expectEq(isObject(noArgs), false, "nor registered under its name");

%log = new ConsoleLogger(fileLog, "logs/console.log");
expect(isObject(%log), "a logger with a file name is created");
expectEq(%log.attach(), false, "created with a file name it is already attached");
expectEq(%log.detach(), true, "detach of an attached logger");
expectEq(%log.detach(), false, "detach of a detached logger");
expectEq(%log.attach(), true, "attach again");
expectEq(%log.attach(), false, "attach of an attached logger");

// The level field: names in, names out.
expectEq(%log.level, "normal", "a logger starts at level normal");
%log.level = "error";
expectEq(%log.level, "error", "level set to error");
%log.level = warning;
expectEq(%log.level, "warning", "level set to warning");

%append = new ConsoleLogger(appendLog, "logs/append.log", true);
expect(isObject(%append), "a logger in append mode is created");
expectEq(%append.attach(), false, "an appending logger attaches at creation");

%log.delete();
%append.delete();

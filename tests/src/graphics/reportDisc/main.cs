// The graphics reports through the real program: the loaded resources on request, then a fatal
// assert, whose heap report carries the graphics device's report.
wiiDumpLoadedResources();
quitWithErrorMessage("report disc: fatal on purpose");

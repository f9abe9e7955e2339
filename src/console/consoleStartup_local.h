// Start-up steps of Con::init defined beside the interpreter (consoleEval.cpp): the parsers and
// the class registry are entered when the console starts.
#ifndef KALVO_CONSOLE_CONSOLESTARTUP_LOCAL_H
#define KALVO_CONSOLE_CONSOLESTARTUP_LOCAL_H

// Registers the "cs" (default) and "bas" script parsers.
void consoleRegisterScriptParsers();
// Gives the class representatives their namespaces and fields.
void consoleInitClassRegistry();

#endif

// Start-up steps of Con::init that belong to later parts of the console (see interpreterSeam.cpp).
#ifndef KALVO_CONSOLE_CONSOLESEAMS_LOCAL_H
#define KALVO_CONSOLE_CONSOLESEAMS_LOCAL_H

// Registers the "cs" (default) and "bas" script parsers.
void consoleRegisterScriptParsers();
// Gives the class representatives their namespaces and fields.
void consoleInitClassRegistry();

#endif

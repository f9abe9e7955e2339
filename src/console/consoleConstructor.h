// Static registration records of native script functions and methods. The record type and its
// macros are declared in platform/consoleLink.h, so that every layer can declare its script
// functions beside its code; the console enters the records when it starts
// (`ConsoleConstructor::setup`, consoleConstructor.cpp).
#ifndef KALVO_CONSOLE_CONSOLECONSTRUCTOR_H
#define KALVO_CONSOLE_CONSOLECONSTRUCTOR_H

#include "platform/consoleLink.h"

#endif

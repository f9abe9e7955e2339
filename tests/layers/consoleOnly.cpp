// A program of the console and the layers below it, and nothing later: it must link without any
// later layer's library, and run script text, a tagged literal among it (no networking layer
// installed a tagged-string table, so the tag names no string). Prints "console only: ok".
#include <stdio.h>
#include <string.h>

#include "console/console.h"
#include "core/stringTable.h"

int main() {
  _StringTable::create();
  Con::init();
  const char* result = Con::evaluate(
      "function twice(%a) { return %a * 2; } return twice(21) @ 'tag';", false, "consoleOnly.cs");
  if (strcmp(result, "42\x01" "0") != 0) {
    printf("console only: unexpected result \"%s\"\n", result);
    return 1;
  }
  printf("console only: ok\n");
  return 0;
}

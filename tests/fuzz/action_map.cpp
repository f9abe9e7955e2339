// Action-map bindings from script arguments, and the input map file they are written to. The
// input is lines of tab-separated arguments: "bind" then device, action, [flags, [dead zone],
// [scale],] function; "cmd" then device, action, make, break; "unbind" then device, action; any
// other first word is an event text to parse. The map is written as an input map file, the file
// is executed, and the rebuilt map must write the same file, as long as every text survives a
// round trip through script (function names are plain identifiers, commands printable, no line
// cut at its 1,024-byte buffer).
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "shell/actionMap.h"

namespace {

const char* const kKeywords[] = {"or",       "break",     "return", "else",    "while",
                                 "do",       "if",        "for",    "continue", "function",
                                 "new",      "datablock", "case",   "switch",  "default",
                                 "package",  "namespace", "true",   "false"};

bool plainIdentifier(const std::string& s) {
  if (s.empty() || s.size() > 200 || !(isalpha(U8(s[0])) || s[0] == '_'))
    return false;
  for (char c : s)
    if (!(isalnum(U8(c)) || c == '_'))
      return false;
  for (const char* k : kKeywords)
    if (!dStricmp(k, s.c_str()))
      return false;
  return true;
}

bool printable(const std::string& s) {
  for (char c : s)
    if (U8(c) < 32 || U8(c) == 127)
      return false;
  return s.size() < 200;
}

std::string dump(ActionMap* map) {
  static std::vector<U8> buffer(1 << 20);
  MemStream out(U32(buffer.size()), buffer.data(), false, true);
  map->dumpActionMap(out, true);
  return std::string(reinterpret_cast<const char*>(buffer.data()), out.getPosition());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  Sim::init();
  ActionMap* map = new ActionMap;
  if (!map->registerObject("FuzzMap")) {
    fprintf(stderr, "action_map: the map could not be registered\n");
    abort();
  }
  bool comparable = true;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (int lines = 0; at <= text.size() && lines < 64; lines++) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::vector<std::string> args;
    size_t f = at;
    for (;;) {
      const size_t tab = text.find('\t', f);
      if (tab == std::string::npos || tab > end) {
        args.push_back(text.substr(f, end - f));
        break;
      }
      args.push_back(text.substr(f, tab - f));
      f = tab + 1;
    }
    at = end + 1;
    if (args.size() > 12)
      args.resize(12);
    std::vector<const char*> argv;
    for (const auto& a : args)
      argv.push_back(a.c_str());
    const U32 count = U32(argv.size() - 1);
    if (args[0] == "bind" && count >= 3) {
      if (map->processBind(count, argv.data() + 1, nullptr)) {
        // A scale that is not finite reads back through script arithmetic, not as written.
        const ActionMap::Node* n = map->findNode(argv[1], argv[2]);
        comparable = comparable && plainIdentifier(args.back()) && n && isfinite(n->scaleFactor);
      }
    } else if (args[0] == "cmd" && count == 4) {
      if (map->processBindCmd(argv[1], argv[2], argv[3], argv[4]))
        comparable = comparable && printable(args[3]) && printable(args[4]);
    } else if (args[0] == "unbind" && count == 2) {
      U32 type, inst;
      EventDescriptor ed;
      if (ActionMap::getDeviceTypeAndInstance(argv[1], type, inst) &&
          ActionMap::createEventDescriptor(argv[2], &ed))
        map->removeNode(type, inst, ed.modifiers, ed.objCode);
    } else {
      EventDescriptor ed;
      if (ActionMap::createEventDescriptor(argv[0], &ed)) {
        InputEvent e;
        e.objInst = ed.objCode;
        e.modifier = ed.modifiers;
        ActionMap::buildActionString(&e);
      }
    }
  }
  const std::string first = dump(map);
  for (size_t p = 0, q; p < first.size(); p = q + 1) {
    q = first.find('\n', p);
    if (q == std::string::npos || q - p >= 1020)
      comparable = false;
    if (q == std::string::npos)
      break;
  }
  Interp::setRunBudget(fuzz::kRunBudget);
  Con::evaluate(first.c_str(), false, "keys.cs");
  Interp::setRunBudget(0);
  ActionMap* rebuilt = dynamic_cast<ActionMap*>(Sim::findObject("FuzzMap"));
  if (comparable) {
    const std::string second = rebuilt ? dump(rebuilt) : std::string("<no map>");
    if (second != first) {
      fprintf(stderr, "action_map: the rebuilt map differs:\n--- first\n%s\n--- second\n%s\n",
              first.c_str(), second.c_str());
      abort();
    }
  }
  ActionMap::clearBreakTable();
  Sim::shutdown();
  return 0;
}

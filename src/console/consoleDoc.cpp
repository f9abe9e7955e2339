// The documentation dump: line printers, the walks over namespaces and class fields, and the three
// script functions.
#include "console/consoleDoc.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleConstructor.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "platform/platform.h"

namespace {

// Toggled by the group markers of entry lists. The field groups in dumpClasses carry explicit
// start and end kinds and print without reading or changing it.
bool sGroupOpen = false;

bool hasText(const char* s) { return s && s[0]; }

// An interned name for printing: the global namespace and unnamed records have none.
const char* nameOf(const char* s) { return s ? s : ""; }

}  // namespace

namespace ConsoleDoc {

// The kind indexes the table directly, so the order of the words is fixed by the kind values and
// KindUnknownOverload has to stay the last index. The range test covers negative kinds too.
const char* typeWord(S32 kind) {
  static const char* const kWords[] = {"Script", "string", "int", "float", "void",
                                       "bool",   "",       "",    "unknown_overload"};
  return kind >= 0 && kind <= KindUnknownOverload ? kWords[kind] : "";
}

bool groupOpen() { return sGroupOpen; }
void setGroupOpen(bool open) { sGroupOpen = open; }

void printClassHeader(const char* className, const char* superclassName, bool stub) {
  if (stub) {
    Con::printf("/// Stub class");
    Con::printf("/// ");
    Con::printf("/// @note This is a stub class to ensure a proper class hierarchy. No ");
    Con::printf("///       information was available for this class.");
  }
  if (hasText(superclassName))
    Con::printf("class  %s : public %s {", nameOf(className), superclassName);
  else if (!hasText(className))
    Con::printf("namespace Global {");
  else
    Con::printf("class  %s {", className);
  // The global functions are wrapped in a namespace, where an access specifier would not be valid
  // C++, so an unnamed header gets no such line.
  if (hasText(className))
    Con::printf("  public:");
}

void printClassMethod(bool isVirtual, const char* word, const char* name, const char* arguments,
                      U32 argumentsLength, const char* documentation, U32 documentationLength) {
  // A usage like "(int a);" leaves just ";" once its arguments are split off, which is no
  // documentation worth a comment.
  if (documentation && documentationLength && documentation[0] != ';')
    Con::printf("   /*! %.*s */", int(documentationLength), documentation);
  // The argument span points into the middle of a usage text and has no terminator of its own, so
  // the precision is what stops the output before the closing parenthesis.
  Con::printf("   %s%s %s(%.*s) {}", isVirtual ? "virtual " : "", nameOf(word), nameOf(name),
              int(arguments ? argumentsLength : 0), arguments ? arguments : "");
}

void printGroupStart(const char* name, const char* documentation) {
  Con::printf("%s", "");
  Con::printf("   /*! @name %s", nameOf(name));
  if (hasText(documentation)) {
    Con::printf("   ");
    Con::printf("   %s", documentation);
  }
  Con::printf("   @{ */");
}

void printGroupEnd() {
  Con::printf("   /// @}");
  Con::printf("%s", "");
}

void printClassMember(bool isDeprecated, const char* typeName, const char* name,
                      const char* documentation) {
  Con::printf("   /*!");
  if (hasText(documentation)) {
    Con::printf("   %s", documentation);
    Con::printf("   ");
  }
  if (isDeprecated)
    Con::printf("   @deprecated This member is deprecated, which means that its value is always "
                "undefined.");
  Con::printf("    */");
  // A deprecated member prints the word "deprecated" in place of its type, so callers may pass a
  // null typeName for one.
  Con::printf("   %s %s;", isDeprecated ? "deprecated" : nameOf(typeName), nameOf(name));
}

void printClassFooter() {
  Con::printf("};");
  Con::printf("%s", "");
}

}  // namespace ConsoleDoc

namespace {

// Splits a usage text into the argument span and the documentation span. Open, close and dot are
// the first "(", ")" and "." of the usage.
void splitUsage(const char* name, const char* usage, const char*& args, U32& argsLength,
                const char*& docs, U32& docsLength) {
  if (!usage)
    usage = "";
  const char* open = strchr(usage, '(');
  const char* close = strchr(usage, ')');
  const char* dot = strchr(usage, '.');
  args = usage;
  argsLength = 0;
  // "(int a, int b) Adds." gives the 12 characters "int a, int b" as arguments and " Adds." as
  // documentation, its leading space kept.
  if (usage[0] == '(') {
    if (close) {
      args = usage + 1;
      argsLength = U32(close - args);
      docs = close + 1;
    } else {
      // Without a closing parenthesis both spans end up empty: docs points at the terminator, so
      // none of the text is printed.
      docs = usage + dStrlen(usage);
    }
    docsLength = U32(dStrlen(docs));
    return;
  }
  // Parentheses further into the text count as an argument list only if a dot or the function's
  // name comes before them. "obj.move(x) Moves it." yields "x" and " Moves it.", dropping the
  // prefix; "Returns true (or 1)" for isFile has neither, so the whole text is documentation.
  const char* found = hasText(name) ? strstr(usage, name) : nullptr;
  const bool dotted = dot && open && close && dot < open && open < close;
  const bool named = found && open && close && found < open && open < close;
  if (dotted || named) {
    args = open + 1;
    argsLength = U32(close - args);
    docs = close + 1;
  } else {
    docs = usage;
  }
  docsLength = U32(dStrlen(docs));
}

// The kind of the entry named exactly `name` (case-sensitive) in the namespace's own list.
S32 kindOf(Namespace* ns, const char* name) {
  // Parent namespaces are not searched, so an overload marker naming an inherited function gets
  // KindUnknownOverload.
  for (Namespace::Entry* e = ns->entryList; e; e = e->next)
    if (e->type >= Namespace::Entry::EntryScript && e->functionName && name &&
        strcmp(e->functionName, name) == 0)
      return e->type;
  return ConsoleDoc::KindUnknownOverload;
}

// The spans point into usage and nothing is copied here, so usage has to stay valid until the line
// is printed.
void printMethod(const char* name, S32 kind, const char* usage) {
  const char *args, *docs;
  U32 argsLength, docsLength;
  splitUsage(name, usage, args, argsLength, docs, docsLength);
  ConsoleDoc::printClassMethod(true, ConsoleDoc::typeWord(kind), name, args, argsLength, docs,
                               docsLength);
}

bool listed(const Vector<Namespace*>& visited, Namespace* ns) {
  for (Namespace* v : visited)
    if (v == ns)
      return true;
  return false;
}

}  // namespace

void Namespace::printNamespaceEntries(Namespace* ns) {
  if (!ns)
    return;
  for (Entry* e = ns->entryList; e; e = e->next) {
    // A marker does not say whether it starts or ends a group; the flag decides. From a clear
    // flag, the first marker prints its name and usage as a start, and the second prints an end
    // with its own texts ignored.
    if (e->type == Entry::EntryGroupMarker) {
      if (!sGroupOpen)
        ConsoleDoc::printGroupStart(e->callback.groupName, e->usage);
      else
        ConsoleDoc::printGroupEnd();
      sGroupOpen = !sGroupOpen;
    } else if (e->type == Entry::EntryOverloadMarker) {
      // An overload marker keeps the function's name in callback.groupName and has no return kind,
      // so the kind is looked up from the real entry of that name.
      printMethod(e->callback.groupName, kindOf(ns, e->callback.groupName), e->usage);
    } else if (e->type >= Entry::EntryScript) {
      printMethod(e->functionName, e->type, e->usage);
    }
  }
}

void Namespace::dumpFunctions() {
  ConsoleDoc::printClassHeader(nullptr, nullptr, false);
  // The global namespace and its whole parent chain print inside one "namespace Global" block.
  for (Namespace* ns = Namespace::find(nullptr, nullptr); ns; ns = ns->parent)
    printNamespaceEntries(ns);
  ConsoleDoc::printClassFooter();
}

void Namespace::dumpClasses() {
  trashCache();
  // Every class comes after its ancestors: each namespace's chain of parents is collected up to
  // the first one already placed, and appended root first.
  Vector<Namespace*> order;
  Vector<Namespace*> chain;
  for (Namespace* ns = mNamespaceList; ns; ns = ns->next) {
    chain.clear();
    // With parents C -> B -> A and C first in the list, the chain collects C, B, A and order
    // receives A, B, C; the later visits to A and B stop at once. Testing chain as well ends the
    // walk if the parents lead back to a collected namespace.
    for (Namespace* walk = ns; walk && !listed(order, walk) && !listed(chain, walk);
         walk = walk->parent) {
      // A package is left out of the output, but the walk still goes on to its parent.
      if (walk->package)
        continue;
      chain.push_back(walk);
    }
    // Counting from size down to 1 and indexing with i - 1 keeps the unsigned counter from
    // wrapping, and an empty chain appends nothing.
    for (U32 i = chain.size(); i > 0; i--)
      order.push_back(chain[i - 1]);
  }

  for (Namespace* ns : order) {
    if (!ns->name)
      continue;
    const char* super = ns->parent ? ns->parent->name : nullptr;
    // A namespace with neither entries nor a class record still gets a stub if it has a parent, so
    // that classes naming it as their base find a declaration.
    if (!ns->entryList && !ns->classRep) {
      if (ns->parent) {
        ConsoleDoc::printClassHeader(ns->name, super, true);
        ConsoleDoc::printClassFooter();
      }
      continue;
    }
    ConsoleDoc::printClassHeader(ns->name, super, false);
    printNamespaceEntries(ns);
    // Namespaces without a class record have no fields and print their methods alone.
    if (const AbstractClassRep* rep = static_cast<const AbstractClassRep*>(ns->classRep)) {
      for (const AbstractClassRep::Field& f : rep->getFieldList()) {
        // Group and deprecated kinds share the type slot with real type ids, so they are sorted
        // out before the ConsoleBaseType lookup.
        if (f.type == AbstractClassRep::FieldKindGroupStart) {
          ConsoleDoc::printGroupStart(f.groupName, f.pFieldDocs);
        } else if (f.type == AbstractClassRep::FieldKindGroupEnd) {
          ConsoleDoc::printGroupEnd();
        } else if (f.type == AbstractClassRep::FieldKindDeprecated) {
          ConsoleDoc::printClassMember(true, nullptr, f.fieldName, f.pFieldDocs);
        } else {
          ConsoleBaseType* type = ConsoleBaseType::getType(f.type);
          ConsoleDoc::printClassMember(false, type ? type->getTypeClassName() : "<unknown>",
                                       f.fieldName, f.pFieldDocs);
        }
      }
    }
    ConsoleDoc::printClassFooter();
  }
}

ConsoleFunction(dumpConsoleClasses, void, 1, 1, "") { Namespace::dumpClasses(); }
ConsoleFunction(dumpConsoleFunctions, void, 1, 1, "") { Namespace::dumpFunctions(); }
ConsoleFunction(dumpConsoleObjects, void, 1, 1, "") { SimObject::dumpObjects(); }

// The console's entry points before the script console is built: printing does nothing (as
// shipped), consumers are kept in a list, and variables live in a small table of bindings and
// texts. Replaced piece by piece by the console proper.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "console/console.h"

namespace {

constexpr int kMaxConsumers = 16;
ConsumerCallback gConsumers[kMaxConsumers];
int gConsumerCount = 0;
Con::PrintTap gTap = nullptr;

// Entries are added and never removed, so a Var pointer from findVar stays valid. A bound variable
// keeps its value in data, and its text is then only the space getVariable formats into.
struct Var {
  char name[128];
  char text[256];
  S32 type;
  void* data;  // bound native data, or null
};
constexpr int kMaxVars = 512;
Var gVars[kMaxVars];
int gVarCount = 0;

// Gives every name one leading "$", so "speed" and "$speed" reach the same entry.
void normalise(const char* name, char* out, size_t size) {
  if (name[0] == '$')
    snprintf(out, size, "%s", name);
  else
    snprintf(out, size, "$%s", name);
}

Var* findVar(const char* name, bool create) {
  char key[128];
  normalise(name, key, sizeof(key));
  for (int i = 0; i < gVarCount; i++)
    if (strcasecmp(gVars[i].name, key) == 0)
      return &gVars[i];
  // A full table refuses only new names; names already present were found by the loop above.
  if (!create || gVarCount == kMaxVars)
    return nullptr;
  Var& v = gVars[gVarCount++];
  snprintf(v.name, sizeof(v.name), "%s", key);
  v.text[0] = 0;
  // Type -1 with null data marks a plain text variable until addVariable binds it.
  v.type = -1;
  v.data = nullptr;
  return &v;
}

void tap(ConsoleLogEntry::Level level, const char* fmt, va_list args) {
  // Without a tap the message is dropped before any formatting work is done.
  if (!gTap)
    return;
  char buf[4096];
  vsnprintf(buf, sizeof(buf), fmt, args);
  gTap(level, buf);
}

// Writes through to the native value when the variable is bound to one of the types handled here;
// any other type falls out of the switch and is kept as text.
void storeText(Var* v, const char* value) {
  if (v->data) {
    switch (v->type) {
      case TypeS32: *static_cast<S32*>(v->data) = atoi(value); return;
      case TypeS8: *static_cast<S8*>(v->data) = (S8)atoi(value); return;
      case TypeU8: *static_cast<U8*>(v->data) = (U8)atoi(value); return;
      case TypeF32: *static_cast<F32*>(v->data) = (F32)atof(value); return;
      // Numbers go through atof, so "0.5" is true, while a word other than "true" converts to 0
      // and is false.
      case TypeBool:
        *static_cast<bool*>(v->data) = strcasecmp(value, "true") == 0 || atof(value) != 0;
        return;
      default: break;
    }
  }
  snprintf(v->text, sizeof(v->text), "%s", value);
}

}  // namespace

namespace Con {

void printf(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Normal, fmt, a);
  va_end(a);
}
void warnf(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Warning, fmt, a);
  va_end(a);
}
void errorf(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Error, fmt, a);
  va_end(a);
}
void warnf(ConsoleLogEntry::Type, const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Warning, fmt, a);
  va_end(a);
}
void errorf(ConsoleLogEntry::Type, const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Error, fmt, a);
  va_end(a);
}

void setPrintTap(PrintTap t) { gTap = t; }

void addConsumer(ConsumerCallback consumer) {
  if (gConsumerCount < kMaxConsumers)
    gConsumers[gConsumerCount++] = consumer;
}
void removeConsumer(ConsumerCallback consumer) {
  for (int i = 0; i < gConsumerCount; i++)
    if (gConsumers[i] == consumer) {
      // Closes the gap so the remaining consumers keep their order; removing index 1 of 4 moves
      // two entries down.
      memmove(&gConsumers[i], &gConsumers[i + 1], (gConsumerCount - i - 1) * sizeof(gConsumers[0]));
      gConsumerCount--;
      return;
    }
}
S32 getConsumerCount() { return gConsumerCount; }
ConsumerCallback getConsumer(S32 i) {
  return i >= 0 && i < gConsumerCount ? gConsumers[i] : nullptr;
}

// Binding a name that already exists replaces its type and pointer. Text set earlier is not
// written into the newly bound data.
bool addVariable(const char* name, S32 type, void* dataPtr) {
  Var* v = findVar(name, true);
  if (!v)
    return false;
  v->type = type;
  v->data = dataPtr;
  return true;
}

void setVariable(const char* name, const char* value) {
  if (Var* v = findVar(name, true))
    storeText(v, value ? value : "");
}
void setIntVariable(const char* name, S32 value) {
  char buf[32];
  snprintf(buf, sizeof(buf), "%d", value);
  setVariable(name, buf);
}
void setFloatVariable(const char* name, F32 value) {
  char buf[64];
  // "%g" keeps six significant digits, so 1234567 is stored as "1.23457e+06", also on its way to a
  // bound float.
  snprintf(buf, sizeof(buf), "%g", value);
  setVariable(name, buf);
}
void setBoolVariable(const char* name, bool value) { setVariable(name, value ? "1" : "0"); }

// A bound value is formatted afresh on each read, so changes made by native code are seen. The
// returned pointer is the entry's own text, which a later read or write of the variable can
// overwrite.
const char* getVariable(const char* name) {
  Var* v = findVar(name, false);
  if (!v)
    return "";
  if (v->data) {
    switch (v->type) {
      case TypeS32: snprintf(v->text, sizeof(v->text), "%d", *static_cast<S32*>(v->data)); break;
      case TypeS8: snprintf(v->text, sizeof(v->text), "%d", *static_cast<S8*>(v->data)); break;
      case TypeU8: snprintf(v->text, sizeof(v->text), "%d", *static_cast<U8*>(v->data)); break;
      case TypeF32: snprintf(v->text, sizeof(v->text), "%g", *static_cast<F32*>(v->data)); break;
      case TypeBool: snprintf(v->text, sizeof(v->text), "%d", *static_cast<bool*>(v->data)); break;
      default: break;
    }
  }
  return v->text;
}
S32 getIntVariable(const char* name, S32 def) {
  const char* t = getVariable(name);
  // The default covers unknown and empty variables only; text such as "abc" is present and yields
  // 0.
  return *t ? atoi(t) : def;
}
bool getBoolVariable(const char* name, bool def) {
  const char* t = getVariable(name);
  if (!*t)
    return def;
  return strcasecmp(t, "true") == 0 || atof(t) != 0;
}

}  // namespace Con

// The persistence text round trip. The first byte picks the class (ScriptObject, ScriptGroup,
// SimSet, SimGroup); the rest, split at zero bytes, gives the values of dynamic fields f0, f1, ...
// The object is written as persistence text, the text is evaluated, and the rebuilt object must
// hold every value again and write the same text. A value that starts with byte 1 is taken as a
// tagged string by the evaluation (it comes back with a byte 2 after it), which is the defined
// behaviour, so such values are left out of the comparison.
#include <stdio.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"

namespace {

const char* const kClasses[] = {"ScriptObject", "ScriptGroup", "SimSet", "SimGroup"};

std::string writeText(SimObject* obj) {
  static std::vector<U8> buffer(1 << 20);
  MemStream out(U32(buffer.size()), buffer.data(), false, true);
  obj->write(out, 0);
  return std::string(reinterpret_cast<const char*>(buffer.data()), out.getPosition());
}

[[noreturn]] void mismatch(const char* what, const std::string& a, const std::string& b) {
  fprintf(stderr, "persist: %s differ:\n--- first\n%s\n--- second\n%s\n", what, a.c_str(),
          b.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  fuzz::start();
  std::vector<std::string> values(1);
  for (size_t i = 1; i < size; i++) {
    if (data[i] == 0)
      values.emplace_back();
    else
      values.back() += char(data[i]);
  }
  if (values.size() > 64)
    values.resize(64);

  Sim::init();
  const std::string make = std::string("$fuzz::obj = new ") + kClasses[data[0] % 4] + "();";
  Con::evaluate(make.c_str(), false, "persist.cs");
  SimObject* obj = Sim::findObject(Con::getVariable("$fuzz::obj"));
  if (obj == nullptr) {
    fprintf(stderr, "persist: %s could not be made\n", kClasses[data[0] % 4]);
    abort();
  }
  bool comparable = true;
  for (size_t i = 0; i < values.size(); i++) {
    char name[24];
    snprintf(name, sizeof(name), "f%zu", i);
    obj->setDataField(StringTable->insert(name), nullptr, values[i].c_str());
    if (!values[i].empty() && values[i][0] == 1)
      comparable = false;
  }
  const std::string first = writeText(obj);
  obj->deleteObject();

  const std::string again = "$fuzz::obj = " + first;
  Interp::setRunBudget(fuzz::kRunBudget);
  Con::evaluate(again.c_str(), false, "persist.cs");
  Interp::setRunBudget(0);
  SimObject* rebuilt = Sim::findObject(Con::getVariable("$fuzz::obj"));
  if (comparable) {
    if (rebuilt == nullptr)
      mismatch("object and nothing", first, "");
    for (size_t i = 0; i < values.size(); i++) {
      char name[24];
      snprintf(name, sizeof(name), "f%zu", i);
      const std::string got = rebuilt->getDataField(StringTable->insert(name), nullptr);
      if (got != values[i])
        mismatch("field values", values[i], got);
    }
    const std::string second = writeText(rebuilt);
    if (second != first)
      mismatch("texts", first, second);
  }
  Sim::shutdown();
  return 0;
}

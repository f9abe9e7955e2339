// The processor record.
#include "core/stringTable.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

namespace Platform {
SystemInfo_struct SystemInfo;
}

void Processor::init() {
  Con::printf("Processor Init:");
  Platform::SystemInfo.processor.type = CPU_WiiPowerPC;
  // Interned, so the record keeps a pointer it does not own; the string table has to exist before
  // this runs.
  Platform::SystemInfo.processor.name = StringTable->insert("Wii Power PC");
  Platform::SystemInfo.processor.speed = 350;
  Platform::SystemInfo.processor.properties = CPU_PROP_C;
}

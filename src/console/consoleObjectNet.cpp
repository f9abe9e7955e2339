// The class registry's link to the bit stream: the bit widths and counts of the network class ids.
//
// Kept apart from consoleObject.cpp because the bit stream's math headers and platform.h both
// declare a `Vec` and cannot be included in one file.
#include "console/consoleObject.h"
#include "core/bitStream.h"

namespace {

U32 bitSizeSource(U32 group, U32 type) { return AbstractClassRep::getNetClassBitSize(group, type); }
U32 countSource(U32 group, U32 type) { return AbstractClassRep::getNetClassCount(group, type); }

}  // namespace

void consoleInstallClassIdSource() { BitStream::setClassIdSource({bitSizeSource, countSource}); }

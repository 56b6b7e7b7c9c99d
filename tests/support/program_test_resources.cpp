// The test programs of the program's folders run with the program's own resource table.
#include "platform/entry.h"
#include "platform/testing.h"

const ResourceTable& testResources = programResources;

#include "vx/ui/uiapi.h"

int UiStartup(LogQueueReader*, const LOGIN_RECORD*) { return 0; }

void UiShutdown() {}

void UiRootCreate() {}

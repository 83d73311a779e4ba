#include "vx/ui/uiscreenshot.h"

void UiScreenshotBegin(bool withInterface) { (void)withInterface; }

void UiScreenshotTake() {}

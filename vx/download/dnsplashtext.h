// Texts of the patch splash: the status line for a tracking phase and the
// files-remaining count.
#pragma once

#include <stdint.h>

// Phase text; while downloading it carries the amount received and the speed.
void DownloadSplashStatusText(unsigned phase, uint32_t bytes, uint32_t bytesPerSecond, char* buffer,
                              unsigned chars);
// "%u file(s) remaining"; empty when the count is not known (negative).
void DownloadSplashFilesText(int32_t filesRemaining, char* buffer, unsigned chars);

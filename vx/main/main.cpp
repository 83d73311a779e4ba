#include "base/rtl/exe/exeio.h"
#include "base/rtl/program.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grstartup.h"
#include "engine/gr/img/imgreg.h"
#include "vx/main/mainstart.h"

#include <windows.h>
#include <mmsystem.h>

#include <stdio.h>

// The finest timer period the device offers, 0 when it cannot be raised.
static unsigned MainRaiseTimerResolution() {
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR)
        return 0;
    unsigned period = caps.wPeriodMin < 1 ? 1 : caps.wPeriodMin;
    if (period > caps.wPeriodMax)
        period = caps.wPeriodMax;
    return timeBeginPeriod(period) == TIMERR_NOERROR ? period : 0;
}

int main(int, char**, char**) {
    printf("Vx.exe build %u\n", ProgramGetBuild());
    // What static initialisation registered: a converter the linker dropped shows here.
    printf("Converters:");
    for (unsigned kind = 0; kind < IMG_CONVERTER_KINDS; ++kind)
        printf("%s %u %s", kind ? "," : "", ImgConverterCount((ImgConverterKind)kind),
               ImgConverterKindName((ImgConverterKind)kind));
    printf("\n");
    char graphics[160];
    IGrStartupDescribe(graphics, sizeof(graphics));
    printf("%s\n", graphics);
    fflush(stdout);
    unsigned period = MainRaiseTimerResolution();
    // The program draws through Direct3D 9 (tests put the recording back end
    // in its place).
    DxInstall();
    MainStartup();
    ExeMainLoopRun();
    MainShutdown();
    if (period)
        timeEndPeriod(period);
    return 0;
}

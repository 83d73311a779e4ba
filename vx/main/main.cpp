#include "base/rtl/program.h"

#include <stdio.h>

int main(int, char**, char**) {
    printf("Vx.exe build %u\n", ProgramGetBuild());
    return 0;
}

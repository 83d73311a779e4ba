// The two indexes built before main: attributes by profession and store rows
// by category.  Building again gives the same indexes (the benchmark does).
#pragma once

void ConstAttribIndexBuild();
void ConstStoreIndexBuild();

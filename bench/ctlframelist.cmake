# The natural-order comparison is measured against the shell's StrCmpLogicalW.
target_link_libraries(bench_ctlframelist PRIVATE shlwapi)

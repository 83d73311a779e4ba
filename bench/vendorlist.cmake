# The peer is a ListView of the common controls.
target_link_libraries(bench_${name} PRIVATE comctl32)

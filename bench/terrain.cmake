# zlib is the yardstick of the height decoder's figures only; the program never links it.
find_library(VX_ZLIB_STATIC NAMES libz.a REQUIRED)
target_link_libraries(bench_terrain PRIVATE ${VX_ZLIB_STATIC})

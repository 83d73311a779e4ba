# zlib is the yardstick of the codec benchmark only; the program never links it.
find_library(VX_ZLIB_STATIC NAMES libz.a REQUIRED)
target_link_libraries(bench_compress PRIVATE ${VX_ZLIB_STATIC})

# The disassembler of the back end's tests turns generated shaders into the
# assembler text that the comparison assembles.
target_sources(bench_dx9shader PRIVATE ${CMAKE_SOURCE_DIR}/tests/dx9/dx9disasm.cpp)
target_include_directories(bench_dx9shader PRIVATE ${CMAKE_SOURCE_DIR}/tests/dx9)

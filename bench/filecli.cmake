# The file client's transfer is measured against the tests' Python file peer.
target_sources(bench_filecli PRIVATE ${CMAKE_SOURCE_DIR}/tests/filecli/fcpeer.cpp)
target_include_directories(bench_filecli PRIVATE ${CMAKE_SOURCE_DIR}/tests/filecli)
target_compile_definitions(bench_filecli PRIVATE VX_FILECLI_PEER="${CMAKE_SOURCE_DIR}/tests/filecli/fcpeer.py")

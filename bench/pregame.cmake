# The demo screen's frames and the counting proxy of the back end's tests.
target_sources(bench_pregame PRIVATE ${CMAKE_SOURCE_DIR}/tests/dx9/demoscreen.cpp ${CMAKE_SOURCE_DIR}/tests/dx9/dx9count.cpp)

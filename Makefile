# Vexholm client: cross-built for 32-bit Windows, run and tested under Wine.
#   make run    build Vx.exe and start it
#   make test   build everything and run every test
#   make bench  build and run the benchmarks

BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@sh tools/deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	VX_BUILD_DIR=$(abspath $(BUILD)) tools/with-display tools/wine-run $(BUILD)/Vx.exe $(ARGS)

test: build
	VX_BUILD_DIR=$(abspath $(BUILD)) VX_OWN_DISPLAY=1 tools/with-display \
	    ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600

bench: build
	VX_BUILD_DIR=$(abspath $(BUILD)) tools/with-display sh tools/run-benches $(BUILD)/bench

clean:
	rm -rf $(BUILD)

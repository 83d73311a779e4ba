# Vexholm client: cross-built for 32-bit Windows, run and tested under Wine.
#   make run    build Vx.exe and start it
#   make test   build everything and run every test (with a short fuzz pass)
#   make bench  build and run the benchmarks
#   make fuzz   fuzz every decoder of outside data for FUZZ_SECONDS each

BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Native fuzzing (fuzz/): FUZZ_JOBS targets at a time.
FUZZ_OUT          = $(BUILD)/fuzz
FUZZ_SECONDS      ?= 180
FUZZ_TEST_SECONDS ?= 20
FUZZ_JOBS         ?= 3

.PHONY: all deps configure build run test bench clean fuzz-deps fuzz-build fuzz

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

test: build fuzz-build
	VX_BUILD_DIR=$(abspath $(BUILD)) VX_OWN_DISPLAY=1 tools/with-display \
	    ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600
	sh fuzz/run.sh test $(FUZZ_OUT) $(FUZZ_TEST_SECONDS) $(FUZZ_JOBS)

bench: build
	VX_BUILD_DIR=$(abspath $(BUILD)) tools/with-display sh tools/run-benches $(BUILD)/bench

fuzz-deps:
	@sh tools/deps.sh fuzz

fuzz-build: fuzz-deps
	$(MAKE) -f fuzz/fuzz.mk FUZZ_OUT=$(FUZZ_OUT) -j $(JOBS)

fuzz: fuzz-build
	sh fuzz/run.sh fuzz $(FUZZ_OUT) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD)

# Vexholm client: cross-built for Windows (i686, the shipped program, and
# x86_64), run and tested under Wine.
#   make demo   build the demo data archive (content/demo) beside Vx.exe
#   make run    build and start Vx.exe (the i686 build where the machine runs
#               32-bit programs, else the x86_64 build)
#   make test   build both targets and every benchmark, and run every test
#               on each target the machine can run (then a short pass of
#               every benchmark and a short fuzz pass)
#   make bench-quick  one short pass of every benchmark of the test build
#   make bench  build and run the benchmarks of the build make run starts
#   make fuzz   fuzz every decoder of outside data for FUZZ_SECONDS each
#   make bench-native  native benchmarks against Linux-only peer libraries

BUILD ?= build
B32   := $(BUILD)/i686
B64   := $(BUILD)/x86_64
JOBS  ?= $(shell nproc)
# Test programs under Wine spend much of their time waiting (Wine's start-up,
# death-test children, sockets and timers): on fewer than four cores four run
# at once (two cores: 219 s for the suite against 306 s two at a time).
TEST_JOBS ?= $(shell n=$(JOBS); [ $$n -lt 4 ] && n=4; echo $$n)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Whether this machine runs 32-bit x86 programs (some run 64-bit code only).
CAN_RUN_I686 := $(shell tools/can-run-i686 && echo yes)
RUN_BUILD    := $(if $(CAN_RUN_I686),$(B32),$(B64))

# Native fuzzing (fuzz/): FUZZ_JOBS targets at a time.
FUZZ_OUT          = $(BUILD)/fuzz
FUZZ_SECONDS      ?= 180
# The whole fuzz pass of make test, shared among the targets.
FUZZ_TEST_SECONDS ?= 90
FUZZ_JOBS         ?= 3
FUZZ_BITS         := $(if $(CAN_RUN_I686),32,64)

.PHONY: all deps bench-deps bench-build-test bench-quick configure build build-test build-test-x86_64 build-test-i686 run demo test test-x86_64 test-i686 bench bench-native clean fuzz-deps fuzz-build fuzz-build-only fuzz layers golden

all: build

deps:
	@sh tools/deps.sh

$(B32)/CMakeCache.txt: | deps
	cmake -S . -B $(B32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(CMAKE_FLAGS)

$(B64)/CMakeCache.txt: | deps
	cmake -S . -B $(B64) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake $(CMAKE_FLAGS)

configure: deps $(B32)/CMakeCache.txt $(B64)/CMakeCache.txt

build: configure
	cmake --build $(B64) -j $(JOBS) --target all benches
	cmake --build $(B32) -j $(JOBS) --target all benches

# What the tests need: no benchmarks, and of the i686 build only the program
# where this machine cannot run its tests.  That program is then a check that
# the 32-bit build compiles warning-free and links: it is built unoptimised
# and without debug information (half the time on a two-core machine), in a
# folder of its own so the shipped build keeps its flags.
# The x86_64 tests run on a build of their own too: the shipped optimisation,
# but line tables only for debug information (nothing in the tests reads
# more; a sixth less compile time and smaller objects for the many links).
# Both folders use Ninja, which starts the test programs' units while the
# layers still build and spawns no helper processes per object.
# Both compile the layers as unity units (VX_UNITY_LIBS, groups of at most
# VX_UNITY_SIZE files): most of the check build's time is parsing the same
# headers for every file (two cores: 156 s against 659 s of processor time),
# and the optimised layers of the test build take half the time (223 s
# against 436 s).
B32CHECK := $(BUILD)/i686-check
B64TEST  := $(BUILD)/x86_64-test
TEST_CMAKE_FLAGS := -G Ninja $(CMAKE_FLAGS) '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG' \
                    '-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG' -DVX_UNITY_LIBS=ON

$(B64TEST)/CMakeCache.txt: | deps
	cmake -S . -B $(B64TEST) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake $(TEST_CMAKE_FLAGS)

build-test: build-test-x86_64 build-test-i686

build-test-x86_64: deps $(B64TEST)/CMakeCache.txt
	@grep -qs '^VX_UNITY_LIBS:BOOL=ON' $(B64TEST)/CMakeCache.txt || \
	    cmake -S . -B $(B64TEST) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake $(TEST_CMAKE_FLAGS)
	cmake --build $(B64TEST) -j $(JOBS)

build-test-i686: deps $(if $(CAN_RUN_I686),$(B32)/CMakeCache.txt)
ifeq ($(CAN_RUN_I686),yes)
	cmake --build $(B32) -j $(JOBS)
else
	@grep -qs '^VX_UNITY_LIBS:BOOL=ON' $(B32CHECK)/CMakeCache.txt || \
	    cmake -G Ninja -S . -B $(B32CHECK) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE= \
	          -DVX_UNITY_LIBS=ON
	cmake --build $(B32CHECK) -j $(JOBS) --target Vx
endif

# The client runs against the local servers (tests/netpeer/vxrun.py), which
# print the demo account and its password (also in run/accounts.txt beside
# the program).  Without a display of the user's, the program is stopped
# after RUN_SECONDS and a screenshot is left in run.png beside it; VNC=1
# serves that display on 127.0.0.1:5900 until the client ends instead
# (tools/run-client).
# The client's data archive is the demo archive (content/demo) when there is
# none yet; `make demo` builds it again.
# It builds only what it starts: the program of the one target it runs and
# the content tool for the demo archive (nothing else of either build).
RUN_TARGETS := Vx vxcontent VxLoginClient
run: deps $(RUN_BUILD)/CMakeCache.txt
	cmake --build $(RUN_BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@test -f $(RUN_BUILD)/Vx.dat || $(MAKE) --no-print-directory demo
	VX_BUILD_DIR=$(abspath $(RUN_BUILD)) $(if $(DISPLAY),,VX_HEADLESS=1) VNC=$(VNC) tools/with-display \
	    tools/run-client $(RUN_BUILD)/Vx.exe $(ARGS)

# The demo archive, built by the content tool from content/demo/demo.vxm with
# the glyph ranges the font tool stages.  The tool runs under with-display,
# which stops its Wine server after it: a server and desktop left from a run
# without a display would be the ones the client meets next, and its first
# window could not be made ("CreateWindow 0" on a fresh machine's first run).
DEMO_MANIFEST := content/demo/demo.vxm
# The demo archive Vx.dat beside the programs of build folder $(1), whose
# content tool and portal library are built.
demo_archive = /usr/bin/python3 tools/vxcontent/stage-fonts.py $(DEMO_MANIFEST) $(1)/demo-fonts && \
	/usr/bin/python3 tools/vxcontent/stage-portal.py $(1) $(1)/demo-fonts && \
	VX_BUILD_DIR=$(abspath $(1)) tools/with-display tools/wine-run $(1)/vxcontent.exe build \
	    Z:$(abspath $(DEMO_MANIFEST)) Z:$(abspath $(1)/demo-fonts) Z:$(abspath $(1)/Vx.dat)
demo: deps $(RUN_BUILD)/CMakeCache.txt
	cmake --build $(RUN_BUILD) -j $(JOBS) --target vxcontent VxLoginClient
	$(call demo_archive,$(RUN_BUILD))

# Every test program on x86_64 always; on i686 where 32-bit programs run.
# The test programs under Wine wait much of the time: the i686 build and the
# fuzz targets build beside them at a low priority (their output follows the
# tests' output), the i686 tests run once the x86_64 ones passed and the i686
# build is done, and the short fuzz pass runs once everything passed.
# The benchmarks build beside the tests too (the x86_64 ones in the test
# build, the native ones against their peer libraries), and once everything
# passed each runs one short pass (BENCH_QUICK), so none rots unseen.
I686_LOG := $(BUILD)/i686-build.log
BENCH_LOG := $(BUILD)/bench-build.log
test: layers build-test-x86_64 fuzz-deps bench-deps
	@mkdir -p $(FUZZ_OUT)
	@echo "i686: building beside the tests (log: $(I686_LOG))"
	@echo "fuzz: building the fuzz targets beside the tests (log: $(FUZZ_OUT)/build.log)"
	@echo "bench: building the benchmarks beside the tests (log: $(BENCH_LOG))"
	@nice -n 10 $(MAKE) --no-print-directory build-test-i686 > $(I686_LOG) 2>&1 & i686=$$!; \
	nice -n 15 $(MAKE) --no-print-directory fuzz-build-only > $(FUZZ_OUT)/build.log 2>&1 & fuzz=$$!; \
	nice -n 12 $(MAKE) --no-print-directory bench-build-test > $(BENCH_LOG) 2>&1 & benches=$$!; \
	$(MAKE) --no-print-directory test-x86_64; tests=$$?; \
	wait $$i686; built32=$$?; \
	cat $(I686_LOG); \
	if [ $$built32 != 0 ]; then echo "i686: the build failed (above)"; \
	elif [ $$tests = 0 ] && [ -n "$(CAN_RUN_I686)" ]; then $(MAKE) --no-print-directory test-i686; tests=$$?; \
	elif [ $$tests = 0 ]; then echo "i686: program built; its tests need a machine that runs 32-bit code"; fi; \
	wait $$fuzz; built=$$?; \
	cat $(FUZZ_OUT)/build.log; \
	if [ $$built != 0 ]; then echo "fuzz: the fuzz targets failed to build (above)"; fi; \
	wait $$benches; benched=$$?; \
	tail -n 5 $(BENCH_LOG); \
	if [ $$benched != 0 ]; then cat $(BENCH_LOG); echo "bench: the benchmarks failed to build (above)"; fi; \
	[ $$tests = 0 ] && [ $$built32 = 0 ] && [ $$built = 0 ] && [ $$benched = 0 ]
	$(BENCH_QUICK)
	sh fuzz/run.sh test $(FUZZ_OUT) $(FUZZ_TEST_SECONDS) $(FUZZ_JOBS)

# One short pass of every benchmark of the test build (VX_BENCH_QUICK: the
# smallest sizes, a line per program, failing on a crash or an error exit),
# one program at a time: three to four minutes, most of it Wine's start-up.
# bench_pregame reads the demo archive beside the test build's programs.
BENCH_QUICK = $(call demo_archive,$(B64TEST)) >/dev/null && \
	VX_BUILD_DIR=$(abspath $(B64TEST)) VX_OWN_DISPLAY=1 tools/with-display \
	    sh tools/run-benches --quick $(B64TEST)/bench
bench-quick: bench-deps bench-build-test
	$(BENCH_QUICK)

bench-deps:
	@sh tools/deps.sh bench-build

# Every benchmark program of the x86_64 test build, and the native ones
# linked (make bench-native runs those).
bench-build-test: build-test-x86_64
	cmake --build $(B64TEST) -j $(JOBS) --target benches
	$(MAKE) -f bench/native/native.mk NATIVE_OUT=$(BUILD)/native -j $(JOBS)

# Each test program runs once: a test that fails now and then is a fault to
# fix, never one to run again until it passes.
TEST_DIR_x86_64 := $(B64TEST)
TEST_DIR_i686   := $(B32)
test-x86_64 test-i686: test-%:
	VX_BUILD_DIR=$(abspath $(TEST_DIR_$*)) VX_OWN_DISPLAY=1 tools/with-display \
	    ctest --test-dir $(TEST_DIR_$*) -j $(TEST_JOBS) --output-on-failure --timeout 600

# Rewrites the expected images of the golden-image tests (tests/golden/) from
# this machine's rendering; only ever on purpose, after checking the change.
golden: configure
	cmake --build $(B64) -j $(JOBS) --target test_dx9
	VX_GOLDEN_UPDATE=1 VX_BUILD_DIR=$(abspath $(B64)) tools/with-display \
	    tools/wine-run $(B64)/test_dx9.exe --gtest_filter='*Golden*'
	cmake --build $(B64) -j $(JOBS) --target vxcontent test_archivemgr
	VX_GOLDEN_UPDATE=1 VX_BUILD_DIR=$(abspath $(B64)) tools/with-display \
	    sh tools/vxcontent/check-demo.sh $(B64) /usr/bin/python3

# No file includes a header of a layer above its own.
layers:
	@sh tools/check-layers
	@sh tools/check-layers --self-test
	@python3 tools/gen-msg-catalog.py --check

# bench_pregame reads the demo archive beside the programs (make demo's).
bench: build
	@echo "bench: $(notdir $(RUN_BUILD)) build"
	$(call demo_archive,$(RUN_BUILD)) >/dev/null
	VX_BUILD_DIR=$(abspath $(RUN_BUILD)) tools/with-display sh tools/run-benches $(RUN_BUILD)/bench

# The image library built natively beside libsquish and stb_dxt (Debian
# packages that only this target installs); Pillow reads the same blocks.
bench-native:
	@sh tools/deps.sh bench
	$(MAKE) -f bench/native/native.mk NATIVE_OUT=$(BUILD)/native -j $(JOBS)
	$(BUILD)/native/dxtpeers $(BUILD)/native
	$(BUILD)/native/scalepeers
	$(BUILD)/native/blendpeers
	$(BUILD)/native/bltpeers
	PIXMAN_DISABLE="mmx sse2 ssse3 sse4.1 avx2" $(BUILD)/native/bltpeers
	$(BUILD)/native/breakpeers
	/usr/bin/python3 bench/native/pillowcheck.py $(BUILD)/native
	/usr/bin/python3 bench/native/imgfilepillow.py $(BUILD)/native
	$(BUILD)/native/imgfilepeers $(BUILD)/native
	$(BUILD)/native/reducepeers
	$(BUILD)/native/mp3peers
	$(BUILD)/native/mixpeers
	$(BUILD)/native/pathpeers
	$(BUILD)/native/pathlibpeers
	$(BUILD)/native/rc4peers
	$(MAKE) --no-print-directory $(B64)/CMakeCache.txt
	cmake --build $(B64) -j $(JOBS) --target bench_mapvis
	BUILD=$(B64) VX_BUILD_DIR=$(abspath $(B64)) tools/with-display sh bench/mapvis-gdal.sh

fuzz-deps:
	@sh tools/deps.sh fuzz

fuzz-build: fuzz-deps
	@$(MAKE) --no-print-directory fuzz-build-only

fuzz-build-only:
	$(MAKE) -f fuzz/fuzz.mk FUZZ_OUT=$(FUZZ_OUT) FUZZ_BITS=$(FUZZ_BITS) -j $(JOBS)

fuzz: fuzz-build
	sh fuzz/run.sh fuzz $(FUZZ_OUT) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD)

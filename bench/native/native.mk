# Native benchmarks against libraries that exist only as Linux packages
# (tools/deps.sh bench installs them).  Run from the top folder:
#   make bench-native
NATIVE_OUT ?= build/native
CXX        := clang++
FLAGS      := -std=c++20 -O2 -msse2 -mfpmath=sse -fshort-wchar -fno-exceptions -Wall -Wextra \
              -Wno-ignored-attributes -I . -fmacro-prefix-map=$(CURDIR)/= -MMD -MP
IMG        := engine/gr/img/imgdxt.cpp engine/gr/img/imgdxtfit.cpp engine/gr/img/imgprec.cpp engine/gr/img/imgalpha.cpp

# The blitters and mip shrinkers need the runtime's tables and registries:
# built over the fuzz build's host stand-ins for the OS layer.
# (The map's graphics stand-in, the chat clients' links, which need the
# chat log's objects, and the interface windows' stand-ins, which need the
# frame system, are the fuzz build's alone.)
HOST_FLAGS := $(FLAGS) -I /usr/include/pixman-1 -I fuzz/host/include -include fuzz/host/host.h
HOST       := $(patsubst %,base/rtl/%.cpp,str utf8 array hash list mem log time prop handle) \
              $(filter-out fuzz/host/map.cpp fuzz/host/chatlinks.cpp fuzz/host/uiwindows.cpp,$(wildcard fuzz/host/*.cpp))
BLEND      := bench/native/blendpeers.cpp $(filter-out engine/gr/img/imgjpeg.cpp,$(wildcard engine/gr/img/*.cpp)) $(HOST)

.PHONY: all
all: $(NATIVE_OUT)/dxtpeers $(NATIVE_OUT)/scalepeers $(NATIVE_OUT)/blendpeers $(NATIVE_OUT)/bltpeers $(NATIVE_OUT)/imgfilepeers \
     $(NATIVE_OUT)/breakpeers \
     $(NATIVE_OUT)/reducepeers $(NATIVE_OUT)/mp3peers $(NATIVE_OUT)/mixpeers $(NATIVE_OUT)/pathpeers \
     $(NATIVE_OUT)/pathlibpeers $(NATIVE_OUT)/rc4peers

$(NATIVE_OUT)/obj/%.o: %.cpp bench/native/native.mk
	@mkdir -p $(dir $@)
	$(CXX) $(FLAGS) -c $< -o $@

$(NATIVE_OUT)/dxtpeers: $(patsubst %.cpp,$(NATIVE_OUT)/obj/%.o,bench/native/dxtpeers.cpp $(IMG))
	$(CXX) $^ -lsquish -o $@

$(NATIVE_OUT)/scalepeers: $(patsubst %.cpp,$(NATIVE_OUT)/obj/%.o,bench/native/scalepeers.cpp engine/gr/img/imgscale.cpp)
	$(CXX) $^ -o $@

$(NATIVE_OUT)/host/%.o: %.cpp bench/native/native.mk
	@mkdir -p $(dir $@)
	$(CXX) $(HOST_FLAGS) -c $< -o $@

$(NATIVE_OUT)/blendpeers: $(patsubst %.cpp,$(NATIVE_OUT)/host/%.o,$(BLEND))
	$(CXX) $^ -lpixman-1 -o $@

$(NATIVE_OUT)/bltpeers: $(patsubst %.cpp,$(NATIVE_OUT)/host/%.o,bench/native/bltpeers.cpp $(filter-out bench/native/blendpeers.cpp,$(BLEND)))
	$(CXX) $^ -lpixman-1 -o $@

# The JPEG writer is Windows code (GDI+).
IMGFILE    := bench/native/imgfilepeers.cpp $(filter-out engine/gr/img/imgjpeg.cpp,$(wildcard engine/gr/img/*.cpp)) $(HOST)
$(NATIVE_OUT)/imgfilepeers: $(patsubst %.cpp,$(NATIVE_OUT)/host/%.o,$(IMGFILE))
	$(CXX) $^ -o $@

$(NATIVE_OUT)/breakpeers: $(patsubst %.cpp,$(NATIVE_OUT)/obj/%.o,bench/native/breakpeers.cpp engine/frame/frametextbreak.cpp)
	$(CXX) $^ -licuuc -o $@

# Mesh reduction against meshoptimizer (libmeshoptimizer-dev).
REDUCE     := bench/native/reducepeers.cpp engine/services/meshreduce/meshreduce.cpp $(HOST)
$(NATIVE_OUT)/reducepeers: $(patsubst %.cpp,$(NATIVE_OUT)/host/%.o,$(REDUCE))
	$(CXX) $^ -lmeshoptimizer -o $@

# Layer III decoding against libmpg123 (libmpg123-dev), when installed.
MP3        := bench/native/mp3peers.cpp $(wildcard engine/sound/mp3/*.cpp) $(HOST)
MPG123_LIB := $(shell pkg-config --libs libmpg123 2>/dev/null)
$(NATIVE_OUT)/mp3peers: $(patsubst %.cpp,$(NATIVE_OUT)/host/%.o,$(MP3))
	$(CXX) $^ $(MPG123_LIB) -o $@

# The software mixer against OpenAL Soft's loopback device (libopenal-dev),
# when installed.
MIX        := bench/native/mixpeers.cpp engine/sound/mix/mixer.cpp engine/sound/mix/mixreverb.cpp $(HOST)
OPENAL_LIB := $(shell pkg-config --libs openal 2>/dev/null)
$(NATIVE_OUT)/mixpeers: $(patsubst %.cpp,$(NATIVE_OUT)/host/%.o,$(MIX))
	$(CXX) $^ $(OPENAL_LIB) -o $@

# The path search against Detour (librecast-dev) on the same walkable area.
PATH_PEERS := bench/native/pathpeers.cpp $(filter-out %/pathdebug.cpp %/pathexpand.cpp,$(wildcard engine/map/path/*.cpp)) engine/map/services/mschunk.cpp \
              engine/map/services/mapprogress.cpp base/rtl/priq.cpp base/rtl/spare.cpp base/rtl/random.cpp base/services/idcache.cpp \
              engine/services/partition/gridwalk.cpp $(HOST)
$(NATIVE_OUT)/pathpeers: $(patsubst %.cpp,$(NATIVE_OUT)/host/%.o,$(PATH_PEERS))
	$(CXX) $^ -lDetour -lRecast -o $@

# Our own outside path library's planner against Detour on the same mesh.
$(NATIVE_OUT)/pathlibpeers: $(patsubst %.cpp,$(NATIVE_OUT)/obj/%.o,bench/native/pathlibpeers.cpp pathlib/pathlib.cpp)
	$(CXX) $^ -lDetour -lRecast -o $@

# The message connections' stream cipher against OpenSSL's (libssl-dev), when
# installed.
RC4        := bench/native/rc4peers.cpp base/crypt/cptrc4.cpp $(HOST)
CRYPTO_LIB := $(shell pkg-config --libs libcrypto 2>/dev/null)
$(NATIVE_OUT)/rc4peers: $(patsubst %.cpp,$(NATIVE_OUT)/host/%.o,$(RC4))
	$(CXX) $^ $(CRYPTO_LIB) -o $@

-include $(shell find $(NATIVE_OUT)/obj $(NATIVE_OUT)/host -name '*.d' 2>/dev/null)

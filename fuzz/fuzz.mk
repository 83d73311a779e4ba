# Native build of the decoders of outside data, fuzzed with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer.  Run from the top folder
# (the top Makefile's `fuzz` and `test` targets do):
#   make -f fuzz/fuzz.mk          the fuzz targets, in $(FUZZ_OUT)
#   make -f fuzz/fuzz.mk seeds    rewrites fuzz/corpus/ with the seed writers
# The product modules build unchanged: fuzz/host/ stands in for the OS layer
# (its include/ folder comes first on the include path).

FUZZ_OUT ?= build/fuzz
CXX      := clang++

TARGETS := archive compress bitio riff profile cmd utf8 text textfile msg msgconn pref fcpacket fcdep eventplay authcache \
           chattext diaghttp dxt fcsaved dndisc atex blt \
           imgbmp imgdcx imgdds imgpcx imgpsd imgtga grimage framewalk frameform imereading geoset matfile mdlfile mdlcollide mdlcodec \
           dx9chunk dx9tokens cloth fontrange frametext amet mdlgeomexp mdlclothexp mdlskelexp markup grtrace \
           mapfile mapchunk mappayload envchunk terrain terrainquery mp3 snddecode sndscript sndfile ctlwalk ctllistwalk ctledit ctlvaluewalk vxmanifest pathdata \
           agentmsg props visgrid sight zones pathmesh charmsg
# The character client's exploration stream.
TARGETS += charmap
# The path plane builder, from arbitrary outlines, and the stripped path chunk.
TARGETS += pathbuild pathstrip
# Terrain tile texture files and their expansion.
TARGETS += terraintile
# The map's Sound chunk and its per-frame mix.
TARGETS += mapsound
# The map's Water and Shore chunks.
TARGETS += watershore
# The party and guild clients' server messages.
TARGETS += socialmsg
# The gadget client's server messages.
TARGETS += gadgetmsg
# The composite data file.
TARGETS += cpsdata
# The item client's records under the server's operations.
TARGETS += itemops
# Item names and descriptions from modifier words.
TARGETS += itemname
# The mission client's reconnect record and manifest cache.
TARGETS += missionrecord missioncache
# The character summary record and its upgrades.
TARGETS += charsummary
# The mission download manifests' bytes.
TARGETS += missionmanifest
# The item client's server messages through the game protocol's decoder.
TARGETS += itemmsg
# Cinematic scripts walked by the cinematic client.
TARGETS += cinescript
# The login server's chat events and the comm client's message 261.
TARGETS += chatevent
# The mission client's displays, notices, tournaments, observable matches
# and teams through the game protocol's decoder.
TARGETS += missionmsg
# The interface impostor image chunk of model files.
TARGETS += mdluiimage
# The signed companions of downloaded code.
TARGETS += fcsign
# The login server's messages through the authentication protocol's decoder
# to the login layer's handlers.
TARGETS += loginmsg
# A run of these walks ends with more allocations than frees (what the frame
# system and the log keep from one walk to the next), so libFuzzer scans the
# whole heap for leaks after every run, some five times the walk's own cost:
# these fuzz without that check, and run.sh checks every input kept (seeds,
# regression inputs, what the fuzzing added) for leaks once at the end.
# (The control walks of ctlwalkrun.h free all they allocate in each run and
# keep the check.)
LEAK_BATCH := uictlwalk guildwalk observewalk

# Platform-free product modules: the decoders and what they need of the runtime
# (the frame modules that build models or drive the device are left out; the
# host stands in for the graphics calls of the rest, fuzz/host/frame.cpp).
FRAME_GR := engine/frame/framedraw.cpp engine/frame/framemodel.cpp engine/frame/frameimglist.cpp \
            engine/frame/framestart.cpp engine/frame/framecursorgr.cpp
# The environment's, the fireworks' and the overlays' drawing stay out
# (fuzz/host/map.cpp stands in for the component steps): only the chunk
# reader is fuzzed.
MAP_GR  := $(filter-out %/envdata.cpp,$(wildcard engine/map/environment/*.cpp)) engine/map/mapwaterdraw.cpp engine/map/shore/shrapi.cpp \
           engine/map/mapview.cpp engine/map/mappref.cpp engine/map/mapapi.cpp \
           $(wildcard engine/map/fireworks/*.cpp) engine/map/mapoverlay.cpp
MODULES := base/rtl/str.cpp base/rtl/utf8.cpp base/rtl/array.cpp base/rtl/hash.cpp base/rtl/list.cpp \
           base/rtl/handle.cpp base/rtl/mem.cpp base/rtl/prop.cpp base/rtl/log.cpp base/rtl/time.cpp \
           base/rtl/riff.cpp base/rtl/profile.cpp base/rtl/cmd.cpp base/rtl/spare.cpp base/rtl/priq.cpp $(wildcard base/compress/*.cpp) \
           base/rtl/program.cpp base/rtl/exe/crc.cpp base/rtl/exe/exearchive.cpp base/rtl/exe/exearchiveload.cpp \
           $(wildcard engine/text/*.cpp) $(wildcard net/msg/*.cpp) $(wildcard base/crypt/*.cpp) \
           vx/param/param.cpp $(wildcard vx/pref/*.cpp) $(filter-out $(FRAME_GR),$(wildcard engine/frame/*.cpp)) \
           vx/const/const.cpp vx/const/programmer/constkey.cpp vx/lang/lang.cpp \
           vx/char/charcli.cpp \
           net/file/fcpacket.cpp net/file/fcdep.cpp net/file/fcpick.cpp net/file/fcsaved.cpp net/file/fcsign.cpp vx/download/dndisc.cpp \
           engine/event/eventfile.cpp engine/event/eventqueue.cpp net/login/gcauthcache.cpp \
           $(filter-out engine/gr/img/imgjpeg.cpp,$(wildcard engine/gr/img/*.cpp)) engine/gr/grimage.cpp \
           net/const/constfilterchat.cpp net/gamelib/gmname.cpp net/gamelib/gmchattext.cpp base/services/charclass.cpp \
           net/diaglib/diaghttp.cpp base/os/win32/osimeread.cpp \
           engine/gr/grgeoset.cpp engine/gr/grfvf.cpp engine/gr/grbound.cpp engine/gr/grint.cpp engine/gr/grmtlfile.cpp engine/gr/grstage.cpp \
           engine/gr/grtrace.cpp engine/gr/grcull.cpp \
           engine/model/mdlcodec.cpp engine/model/mdlcolread.cpp engine/model/mdlfvf.cpp engine/model/mdlparse.cpp engine/model/mdlrecord.cpp \
           engine/model/mdlamet.cpp \
           engine/model/mdlgeomexp.cpp engine/model/mdlcloth.cpp engine/model/mdlskelexp.cpp \
           engine/services/meshreduce/meshreduce.cpp engine/services/partition/gridwalk.cpp engine/services/partition/partition.cpp \
           base/services/idcache.cpp \
           engine/gr/dx9/dx9vsasm.cpp engine/gr/dx9/dx9vsgen.cpp engine/gr/dx9/dx9shaderdata.cpp \
           engine/gr/grdynvtx.cpp engine/gr/grdynfx.cpp engine/gr/grdynmodel.cpp engine/gr/grcloth.cpp \
           engine/gr/fnt/grglyph.cpp engine/gr/fnt/grfontbuiltin.cpp \
           engine/controls/ctlmarkup.cpp base/services/tokentable.cpp \
           $(filter-out engine/map/mapload.cpp engine/map/props/propsmodelops.cpp engine/map/path/pathdebug.cpp engine/map/sight/sightmodel.cpp engine/map/zones/zonesops.cpp engine/map/pathengine/pathext.cpp engine/map/sound/mapsoundops.cpp $(MAP_GR),$(wildcard engine/map/*.cpp engine/map/*/*.cpp)) \
           $(wildcard engine/sound/mp3/*.cpp) engine/sound/snddecode.cpp engine/sound/sndfilter.cpp \
           engine/sound/sndscriptvm.cpp engine/sound/sndvolume.cpp engine/sound/sndenvfile.cpp engine/sound/sndcategory.cpp \
           base/rtl/random.cpp \
           $(addprefix engine/controls/,ctldef.cpp ctllayout.cpp ctlshared.cpp ctlbtn.cpp ctltext.cpp ctltextbtn.cpp \
                                        ctlimg.cpp ctlimagelist.cpp ctledit.cpp ctledittext.cpp ctleditmulti.cpp \
                                        ctleditime.cpp ctlimewnd.cpp ctlmarkupctl.cpp \
                                        ctlmarkupimg.cpp) engine/dialog/dlgmsg.cpp \
           tools/vxcontent/manifest.cpp tools/vxcontent/preview.cpp tools/vxcontent/range.cpp
# The content tool's maps (the vxmanifest target's heights) and figures.
MODULES += tools/vxcontent/map.cpp tools/vxcontent/figure.cpp vx/const/tool/constcomposite.cpp
# Our own outside path library's planner, for the pathmesh target.
MODULES += pathlib/pathlib.cpp
# The agents of the agentmsg target.
MODULES += $(wildcard engine/agent/*.cpp) base/rtl/bitarray.cpp engine/services/partition/bitarray2d.cpp
# The character client of the charmsg target.
# (The agent view is not built on the host: fuzz/host/charview.cpp stands in.)
MODULES += vx/char/chardata.cpp vx/char/charpool.cpp $(filter-out %/chcliview.cpp,$(wildcard vx/char/cli/*.cpp)) \
           vx/const/constskill.cpp vx/const/constattrib.cpp vx/const/consteffect.cpp \
           vx/const/constaura.cpp vx/const/programmer/constcostume.cpp
# The party and guild clients of the socialmsg target (their links stand in
# on the host, fuzz/host/social.cpp).
MODULES += $(filter-out %/pyclilinks.cpp,$(wildcard vx/party/cli/*.cpp)) $(filter-out %/guclilinks.cpp,$(wildcard vx/guild/cli/*.cpp)) vx/const/constmission.cpp
# The cinematic client of the cinescript target (its links stand in on the host).
MODULES += vx/cinematic/cinestatement.cpp $(filter-out %/ciclilinks.cpp,$(wildcard vx/cinematic/cli/*.cpp))
# The gadget client of the gadgetmsg target (its links stand in on the host).
MODULES += $(filter-out %/gdcliview.cpp,$(wildcard vx/gadget/cli/*.cpp))
# The composite data file of the cpsdata target.
MODULES += vx/composite/cpsdata.cpp vx/const/programmer/constchar.cpp
# The item client (the character client reads item types from it) and the
# itemops target.  (No game connection on the host: fuzz/host/itemnet.cpp.)
MODULES += vx/item/itemtype.cpp vx/item/itemname.cpp vx/item/itemtimer.cpp \
           $(filter-out %/itclinet.cpp %/itcliprotolinks.cpp,$(wildcard vx/item/cli/*.cpp)) \
           vx/const/constitem.cpp vx/const/constitempvp.cpp
# The reconnect record and the manifest cache of the missionrecord and
# missioncache targets.
MODULES += vx/mission/msclirecord.cpp vx/mission/mscliman.cpp
# The character summary record of the charsummary target.
MODULES += vx/mission/msclisummary.cpp base/services/filterchain.cpp
# The mission context and the message handlers of the missionmsg target, with
# the colour and tournament texts of their notices
# (its program links stand in on the host, fuzz/host/mission.cpp).
MODULES += vx/const/programmer/constcolor.cpp vx/const/programmer/consttournament.cpp \
           $(addprefix vx/mission/,mscliapi.cpp mscliconfig.cpp msclidisplay.cpp msclinotice.cpp mscliobserve.cpp \
                                   msnteam.cpp msclitourn.cpp)
# The list controls of the ctllistwalk target.
MODULES += $(addprefix engine/controls/,ctlscroll.cpp ctlview.cpp ctlframelist.cpp ctltextsel.cpp ctlpage.cpp)
# The slider, the progress bar and the multi-column list of the ctlvaluewalk target.
MODULES += $(addprefix engine/controls/,ctlslider.cpp ctlprogress.cpp ctllist.cpp)
# Template codes as players paste them, and the account client's server messages.
TARGETS += accttemplate acctmsg
MODULES += vx/account/accttemplate.cpp vx/account/acctcliapi.cpp vx/account/acctclicontext.cpp \
           vx/account/acctcliunlock.cpp
# The chat filter's word lists and the chat dump's file number.
TARGETS += chatfilter chatdumpname
# The chat log's rewrite of decoded lines into markup.
TARGETS += chatlogline
MODULES += vx/ui/game/gmchatlogtext.cpp
MODULES += vx/chat/ctfilterlist.cpp vx/chat/ctdumpname.cpp
# The comm client, whispers and the chat edit line of the chatevent target
# (their program links and the chat log's create and destroy stand in on the host,
# fuzz/host/chatlinks.cpp).
MODULES += vx/comm/commcli.cpp vx/chat/ctwhisper.cpp vx/chat/ctchatedit.cpp \
           vx/chat/ctchatlinks.cpp vx/chat/ctchatlogobj.cpp
# The friend list (the character client's ignore check; the friendtrade
# target) and the trade client.  (No login connection on the host:
# fuzz/host/friendnet.cpp.)
MODULES += $(filter-out %/friendlinks.cpp,$(wildcard vx/friend/*.cpp)) $(filter-out %/trdclilinks.cpp,$(wildcard vx/trade/cli/*.cpp))
TARGETS += friendtrade
# The connection layer's friend records, for the friendtrade seeds.
MODULES += net/login/gcworldmsg.cpp
# The login layer's handlers of the loginmsg target.
# (their builders' digests and encryption and the mail's dates stand in on
# the host, fuzz/host/login.cpp).
MODULES += net/login/gccharlist.cpp net/login/gcauthmsg.cpp net/login/gcstoremsg.cpp
# The UI context's district population cache (its program links stand in on
# the host, fuzz/host/uilinks.cpp).
TARGETS += uidistrictevent
MODULES += vx/ui/uicontext.cpp vx/ui/uicontextdistricts.cpp
# The error texts of connection failures (the interface's territory names and
# the address formatter stand in on the host, fuzz/host/uiapi.cpp).
TARGETS += uierrortext
MODULES += vx/ui/uierror.cpp
# The screenshot's file number from the names in its folder.
TARGETS += uiscreenshotname
MODULES += vx/ui/uiscreenshotname.cpp
# The tabard key and its checks of a guild's tabard record.
TARGETS += uitabard
MODULES += vx/ui/uitabardkey.cpp vx/const/programmer/constguild.cpp
# The interface's window base class, its windows destroying themselves,
# their parents or their trees from any handler.
TARGETS += uictlwalk
MODULES += vx/ui/uictlbase.cpp
# The web link's encyclopaedia addresses from guild names and titles
# (the shell's open call stands in on the host, fuzz/host/win32.cpp).
TARGETS += uiweblink
MODULES += vx/ui/controls/uictlweblinkurl.cpp base/services/url.cpp
# The message of the day's file and dates, and the agreement text's bytes.
TARGETS += motd
MODULES += vx/ui/account/actmotddata.cpp
# The speech bubble's text filter over what agents say.
TARGETS += bubbletext
MODULES += vx/ui/game/agenttext/atfilter.cpp
# The compass minimap's fill over pictures and centres of any kind.
TARGETS += compassfill
MODULES += vx/ui/game/compass/compassfill.cpp
# The quest log's task lines from objectives texts and its group keys.
TARGETS += questtext
MODULES += vx/ui/game/quest/questtext.cpp
# The store's reply readers and its cart under the replies (the account and
# the interface's links stand in on the host, fuzz/host/client.cpp and
# fuzz/host/uilinks.cpp).
TARGETS += storeevent
MODULES += vx/ui/store/storerecord.cpp vx/ui/store/storeshopcart.cpp vx/const/conststore.cpp
# The guild and observer windows over the guild and mission clients, hostile
# values and their windows destroyed from every callout (their controls,
# dialogs, sounds and camera stand in on the host, fuzz/host/uiwindows.cpp).
TARGETS += guildwalk observewalk
MODULES += $(wildcard vx/ui/game/guild/*.cpp) $(wildcard vx/ui/game/observe/*.cpp) \
           vx/const/consttime.cpp vx/const/programmer/constobserve.cpp vx/ui/uicountdown.cpp vx/ui/uitip.cpp vx/ui/uiart.cpp
SHIM    := $(wildcard fuzz/host/*.cpp)

# The shipped program is 32-bit: the host build is 32-bit too (the same type
# sizes, layouts and size arithmetic) where the machine runs 32-bit programs,
# 64-bit elsewhere (FUZZ_BITS=64, like the x86_64 build); wchar_t is 16-bit.
FUZZ_BITS ?= 32
# ms_printf (the product's format checks) is a mingw-only format archetype.
# SSE arithmetic as in the Windows builds, so floating-point results (the DXT
# encoder's fit) are the same bytes on every build.  Line tables are all the
# sanitizers' reports read (function, file, line, inlined frames): full debug
# information made the objects and the many links of the targets much larger.
FLAGS := -m$(FUZZ_BITS) -msse2 -mfpmath=sse -std=c++20 -fshort-wchar -gline-tables-only -O1 -fno-exceptions -fno-omit-frame-pointer \
         -fsanitize=address,undefined -fno-sanitize-recover=all \
         -Wall -Wextra -Wno-ignored-attributes \
         -I fuzz/host/include -I . -include fuzz/host/host.h -fmacro-prefix-map=$(CURDIR)/= -MMD -MP
LIB_FLAGS := $(FLAGS) -fsanitize=fuzzer-no-link
# Every target links all the objects: LLVM's linker does it in half the time
# of the system's (80 links of some 350 objects).
LINK_FLAGS := $(FLAGS) -fuse-ld=lld

LIB_OBJS := $(patsubst %.cpp,$(FUZZ_OUT)/obj/%.o,$(MODULES) $(SHIM))
SEEDERS  := $(patsubst fuzz/seed/%.cpp,%,$(wildcard fuzz/seed/*.cpp))

.PHONY: all seeds
all: $(addprefix $(FUZZ_OUT)/,$(TARGETS)) $(FUZZ_OUT)/wide-check

# Objects of the other width are not reused.
ifneq ($(shell cat $(FUZZ_OUT)/bits 2>/dev/null),$(FUZZ_BITS))
$(shell rm -rf $(FUZZ_OUT)/obj; mkdir -p $(FUZZ_OUT); echo $(FUZZ_BITS) > $(FUZZ_OUT)/bits)
endif

comma := ,

# The big numbers of the key exchange read no outside data and dominate the
# msgconn target's time: built optimised and without sanitizers.
$(FUZZ_OUT)/obj/base/crypt/bignum.o: LIB_FLAGS := $(filter-out -O1 -fsanitize=%,$(LIB_FLAGS)) -O2

# The DXT block codec's colour fit compares pixel distances in its inner
# loops: traced, those compares were half of terraintile's time (every
# expansion encodes thousands of blocks) and solve nothing a fuzzer needs.
# It keeps its edge coverage and both sanitizers, optimised.
$(FUZZ_OUT)/obj/engine/gr/img/imgdxt.o: LIB_FLAGS += -fno-sanitize-coverage=trace-cmp -O2
# The colour fit itself (imgdxtfit.cpp) reads sixteen pixel values into
# fixed arrays, indexes nothing by a value and takes no size or offset: like
# the big numbers it is built without the sanitizers, which tripled its cost
# (it keeps its edge coverage; the dxt target still checks what it writes).
# The block decoder (imgdxt.cpp) keeps every check.
$(FUZZ_OUT)/obj/engine/gr/img/imgdxtfit.o: LIB_FLAGS := $(filter-out -O1 -fsanitize=address$(comma)undefined,$(LIB_FLAGS)) \
                                                  -fno-sanitize-coverage=trace-cmp -O2

# The same for the mip shrinker and the block blits' decode, blend and
# encode loops (the expansion's other per-pixel work): their compares are
# pixel sums, coordinates within a checked rectangle and block counts.  The
# blit's rectangle and format checks (imgblt.cpp) stay traced.
$(patsubst %,$(FUZZ_OUT)/obj/engine/gr/img/%.o,imgscale imgbltdxt imgbltdxtblend): LIB_FLAGS += -fno-sanitize-coverage=trace-cmp -O2

# The ATEX writer's level encoders walk every block of an image the program
# made (the expansion saves each tile it builds): their compares are block
# values and run lengths, traced they were an eighth of terraintile's time.
# The reader (imgatex, imgatexcode) stays traced.
$(FUZZ_OUT)/obj/engine/gr/img/imgatexwrite.o: LIB_FLAGS += -fno-sanitize-coverage=trace-cmp -O2

# The terrain's runtime (chunk geometry, level of detail, lighting, the
# update steps and the queries' cell walks) compares grid indices against
# bounds in every inner loop: traced, those compares were some 60 % of
# terrainquery's time and guard no magic value a fuzzer must guess.  The
# terrain's file readers (trndata, trninstall, trntile) stay traced; the
# bit codec's compares are bit counts and code lengths, not magic values.
TERRAIN_RUNTIME := mapiter terrain trnblend trnchunk trnchunkbox trnchunklod trndisplayed trngeom trnlight \
                   trnlightmap trnmap trnquery trntask trntex trntri trnupdate trncodec
$(patsubst %,$(FUZZ_OUT)/obj/engine/map/terrain/%.o,$(TERRAIN_RUNTIME)): LIB_FLAGS += -fno-sanitize-coverage=trace-cmp -O2

# The same for the visibility grid's runtime (mapvis.cpp: height ranges,
# sight lines, bit pyramids over a height field): traced, its grid-index and
# height compares were two thirds of visgrid's time.  The grid file's reader
# (mapvisdata.cpp) stays traced.
$(FUZZ_OUT)/obj/engine/map/mapvis.o: LIB_FLAGS += -fno-sanitize-coverage=trace-cmp -O2

$(FUZZ_OUT)/obj/%.o: %.cpp fuzz/fuzz.mk
	@mkdir -p $(dir $@)
	$(CXX) $(LIB_FLAGS) -c $< -o $@

# The frame system's random walker (its test harness is shared with the
# test program): the walk runs under the sanitizers as a fuzz target.
FRAME_WALK := $(FUZZ_OUT)/obj/tests/frame/framewalk.o $(FUZZ_OUT)/obj/tests/frame/framespy.o
$(FUZZ_OUT)/seed-framewalk: $(FRAME_WALK)

# Every target lives in one program, vxfuzz (fuzz/vxfuzz.cpp): its entry
# points are renamed after it, and OUT/<target> is a link to the program,
# which runs the target it is started as.
TARGET_OBJS := $(patsubst %,$(FUZZ_OUT)/obj/fuzz/targets/%.o,$(TARGETS))
# The query target's own walk over its script is no decoder either.
$(FUZZ_OUT)/obj/fuzz/targets/terrainquery.o: LIB_FLAGS += -fno-sanitize-coverage=trace-cmp
$(FUZZ_OUT)/obj/fuzz/targets/%.o: fuzz/targets/%.cpp fuzz/fuzz.mk
	@mkdir -p $(dir $@)
	$(CXX) $(LIB_FLAGS) -DLLVMFuzzerTestOneInput=VxFuzzOne_$* -DLLVMFuzzerInitialize=VxFuzzInit_$* -c $< -o $@

$(FUZZ_OUT)/gen/vxfuzztargets.inc: fuzz/fuzz.mk
	@mkdir -p $(dir $@)
	@for t in $(TARGETS); do echo "VX_FUZZ_TARGET($$t)"; done > $@.tmp && mv $@.tmp $@

$(FUZZ_OUT)/obj/fuzz/vxfuzz.o: fuzz/vxfuzz.cpp $(FUZZ_OUT)/gen/vxfuzztargets.inc fuzz/fuzz.mk
	@mkdir -p $(dir $@)
	$(CXX) $(LIB_FLAGS) -I $(FUZZ_OUT)/gen -c $< -o $@

$(FUZZ_OUT)/vxfuzz: $(FUZZ_OUT)/obj/fuzz/vxfuzz.o $(TARGET_OBJS) $(LIB_OBJS) $(FRAME_WALK)
	$(CXX) $(LINK_FLAGS) -fsanitize=fuzzer $^ -o $@

$(addprefix $(FUZZ_OUT)/,$(TARGETS)): $(FUZZ_OUT)/vxfuzz
	@ln -sfn vxfuzz $@

# glibc's wide-character functions read 32-bit units; none may be called here.
$(FUZZ_OUT)/wide-check: $(LIB_OBJS) $(TARGET_OBJS)
	@if nm -u $^ | grep -E ' (wcs|wmem|[a-z]*wprintf|[a-z]*wscanf|mbs|wcr|mbr|tow|isw|getw|putw|fgetw|fputw)[a-z_]*$$'; then \
	    echo "fuzz: the host build calls glibc wide-character functions (above)" >&2; exit 1; fi
	@touch $@

$(FUZZ_OUT)/seed-%: $(FUZZ_OUT)/obj/fuzz/seed/%.o $(LIB_OBJS)
	$(CXX) $(LINK_FLAGS) $^ -o $@


seeds: $(addprefix $(FUZZ_OUT)/seed-,$(SEEDERS))
	@for s in $(SEEDERS); do \
	    rm -rf fuzz/corpus/$$s && mkdir -p fuzz/corpus/$$s && $(FUZZ_OUT)/seed-$$s fuzz/corpus/$$s || exit 1; \
	done

-include $(shell find $(FUZZ_OUT)/obj -name '*.d' 2>/dev/null)
.SECONDARY:

// The performance meter.  The shared one-second timer builds the figures'
// coded text once and hands it to every meter, which decodes and draws it;
// each pre-render adds one sample of the sound statistics to the graph.
#include "vx/ui/game/hud/gmperf.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grperf.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "net/msg/msgconn.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"

namespace {

// Shows performance figures as text and feeds sound statistics to a graph, with the meter list,
// the graph and the timer shared by all instances. OnSecond encodes the text once and passes it to
// each meter's SetCoded, which keeps a copy and asks the frame to decode it; the answer arrives in
// OnDecodedText and is drawn by OnPaint. The timer callback adds itself again on each tick, so the
// chain lasts as long as a meter is listed.
constexpr TextId   TEXT_FIGURES = 1115;
constexpr int32_t  TEXT_FONT = 16;
constexpr uint32_t DECODE_KEY = 0;
constexpr float    MIB = 1.0f / (1 << 20);
// The order is that of the SndGetStatistic indices sampled in OnPreRender; names, colours and
// samples must move together.
const wchar_t* const SERIES[GM_PERF_SERIES] = {L"Sounds", L"Streams", L"Scripts", L"Memory", L"Cache Misses"};
constexpr uint32_t SERIES_COLORS[GM_PERF_SERIES] = {0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000, 0xFFFF00FF};
constexpr float    GRAPH_RANGE[2] = {0, 100};

class Perf;
TArray<Perf*> s_meters;
HGrPerfGraph  s_graph = nullptr;

void OnSecond(const EVENT_INFO*, const void*);

class Perf : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        s_meters.Add(this);
        // Only the step from none to one creates the shared graph and starts the timer; later
        // meters join what runs.
        if (s_meters.Count() == 1) {
            s_graph = GrPerfGraphCreate(L"Sounds", GM_PERF_SERIES, SERIES, SERIES_COLORS, GRAPH_RANGE, 0, nullptr);
            LinksGet<UiLinks>().eventTimerAdd(GM_PERF_PERIOD, OnSecond);
        }
    }
    void OnDestroy() override {
        // RemoveAt moves the later entries down, so i steps back to visit the same slot again. At
        // slot 0 the unsigned i wraps and the loop's increment brings it back to 0.
        for (unsigned i = 0; i < s_meters.Count(); ++i)
            if (s_meters[i] == this)
                s_meters.RemoveAt(i--);
        if (s_meters.Count())
            return;
        LinksGet<UiLinks>().eventTimerRemove(OnSecond);
        if (s_graph) {
            HandleClose(s_graph);
            s_graph = nullptr;
        }
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Decoded text includes its terminator, so a count below 2 means there is no character to
        // draw.
        if (!paint || !(paint->layerFlags & (1u << 6)) || m_decoded.Count() < 2)
            return;
        FrameAddText(frameId, m_decoded.Ptr(), m_decoded.Count() - 1, paint->client, 0, TEXT_FONT, 0, 0, nullptr,
                     nullptr, 6);
    }
    void OnDecodedText(const FrameMsgTextDecoded* decoded) override {
        if (!decoded || decoded->key != DECODE_KEY)
            return;
        m_decoded.Clear();
        // A null text leaves the buffer empty, and OnPaint then draws nothing.
        if (decoded->text)
            m_decoded.AddRange(decoded->text, StrLen(decoded->text) + 1);
        FrameClearContent(frameId);
        FrameInvalidateSize(frameId);
    }
    // The coded text is kept so that a font change can decode it again without waiting for the
    // next tick.
    void OnFontSet(const FrameMsgFontSet*) override { Decode(); }
    void OnPreRender(const void*) override {
        // Each meter samples: with two the graph simply runs twice as fast.
        if (!s_graph)
            return;
        float sample[GM_PERF_SERIES];
        for (unsigned i = 0; i < GM_PERF_SERIES; ++i)
            sample[i] = (float)SndGetStatistic(i);
        // Memory is scaled from bytes to MiB to suit the 0 to 100 range: 52428800 becomes 50.
        sample[3] *= MIB;
        GrPerfGraphAddSample(s_graph, sample);
    }
    void SetCoded(const wchar_t* coded) {
        m_coded.Clear();
        m_coded.AddRange(coded, StrLen(coded) + 1);
        Decode();
    }

private:
    void Decode() {
        if (m_coded.Count())
            FrameDecodeText(frameId, m_coded.Ptr(), DECODE_KEY);
    }

    TArray<wchar_t> m_coded;
    TArray<wchar_t> m_decoded;
};

void OnSecond(const EVENT_INFO*, const void*) {
    if (!s_meters.Count())
        return;
    const uint32_t send = MsgPerfGetRate(1), receive = MsgPerfGetRate(0);
    TArray<wchar_t> coded;
    // The third figure is the larger of the two network rates, not their sum: 300 sent and 500
    // received give 500.
    TextEncodeParamsToBuffer(&coded, TEXT_FIGURES, TEXT_PARAM_NUM1,
                             GrPerfGetCounter(GR_COUNTER_TRIANGLES_QUEUED, GR_PERIOD_LAST_FRAME), TEXT_PARAM_NUM1 + 1,
                             GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SPAN), TEXT_PARAM_NUM1 + 2,
                             send > receive ? send : receive, 0);
    for (Perf* meter : s_meters)
        meter->SetCoded(coded.Ptr());
    LinksGet<UiLinks>().eventTimerAdd(GM_PERF_PERIOD, OnSecond);
}

}  // namespace

unsigned GmPerfGetCount() { return s_meters.Count(); }
bool     GmPerfHasGraph() { return s_graph != nullptr; }

int32_t GmPerfProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Perf>(hdr, payload, reply);
}

// The preview doll: keeps the pre-game scene's creation figure in the
// current look and the starting items the game server gave, and its list of
// slots whose item files are still downloading.  A slot whose files are not
// all here is put on undressed and waits; it is dressed once they arrive.
// Nothing is dressed while the creation request is out: the figure is
// about to be played and its items are leaving.
#include "vx/ui/game/charcreate/crpages.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/model/mdlapi.h"
#include "engine/text/text.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/download/download.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/game/charcreate/crcontext.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

namespace {

// Dresses the preview figure from the creation context and shows a row of icons for the slots
// still waiting for files. Messages about look, slot item, flags or state lead to Dress, which
// either hands the item to PutOn or marks its equipment slot in m_waiting and adds it to the icon
// row. OnPreRender polls the marked slots every frame until PutOn clears the mark and takes the
// icon away. The scene frame does the drawing: the doll sends it messages holding the appearance
// word or an item and slot pair. The file records are shared by all dolls and go at class
// termination.
constexpr uint32_t CR_DOLL_EQUIP_SLOTS = 9, CR_DOLL_NO_EQUIP = 9;
constexpr uint32_t CR_DOLL_WEAPON_A = 0, CR_DOLL_WEAPON_B = 1, CR_DOLL_HEAD = 4;
constexpr uint32_t CR_DOLL_FILE_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY;
constexpr uint32_t CR_DOWNLOAD_ART = 122641;
// Indexed by equipment slot. Slots may share a picture: slots 2, 7 and 8 all give 2.
constexpr uint32_t CR_DOWNLOAD_ICONS[CR_DOLL_EQUIP_SLOTS] = {8, 8, 2, 3, 4, 5, 6, 2, 2};
constexpr TextId   CR_DOWNLOAD_TEXT = 684;
constexpr uint32_t CR_DOWNLOAD_CAPTION_STYLE = 0x22000;
constexpr float    CR_DOWNLOAD_ICON = 24, CR_DOWNLOAD_FADE = 0.5f;

const UiLinks& CrDollLinks() { return LinksGet<UiLinks>(); }

// The item files the dolls asked for, by archive file id; kept (without a
// handle once read) so an answer is not asked twice, until the last doll goes.
struct CrItemFile {
    uint32_t fileId;
    HFile    file;
    // Once true the handle has been closed, and later polls answer from this flag without touching
    // the file.
    bool     ready;
};
TArray<CrItemFile> s_itemFiles;

// Closes the reads still running; a record that is ready, or whose file was not yet in the
// archive, has a null handle and is skipped.
void CrItemFilesRelease() {
    for (CrItemFile& f : s_itemFiles)
        if (f.file)
            HandleClose(f.file);
    s_itemFiles.Clear();
}

// Whether the file has been read.  Without `poll` only what an earlier
// poll saw is told: nothing is asked for and no read is looked at.
bool CrItemFileReady(uint32_t fileId, bool poll) {
    CrItemFile* record = nullptr;
    for (CrItemFile& f : s_itemFiles)
        if (f.fileId == fileId)
            record = &f;
    if (!poll)
        return record && record->ready;
    if (!record) {
        s_itemFiles.Add(CrItemFile{fileId, nullptr, false});
        // Add may move the array's storage, so the record is taken from the array again. The
        // download is requested here, with the new record, so each file is requested once however
        // often it is polled.
        record = &s_itemFiles[s_itemFiles.Count() - 1];
        if (FileCliIsBaseId(fileId))
            CrDollLinks().downloadRequestFiles(1, &fileId, CR_DOLL_FILE_FLAGS);
    }
    if (record->ready)
        return true;
    if (!record->file) {
        unsigned error = 0;
        // A file that has not arrived is no error: the record stays without a handle and the next
        // poll looks again. A failed open below is retried the same way.
        if (!FileIdHasPath(fileId) || !ArchiveFileExists(nullptr, fileId, 0))
            return false;
        record->file = FileOpen(fileId, FILE_OPEN_READ, &error);
        if (!record->file)
            return false;
    }
    if (!FileIsReady(record->file))
        return false;
    // The handle served just to learn that the read is complete. The record stays behind as the
    // memory of that.
    record->ready = true;
    HandleClose(record->file);
    record->file = nullptr;
    return true;
}

// The item's files: its composite parts', or its model's.
bool CrItemFilesReady(uint32_t item, bool poll = true) {
    const ItemData* data = ItemCliGetData(item);
    if (!data)
        return true;  // no files to wait for: the id is refused when put on
    // An item that is neither composite nor has a file id leaves the list empty and so counts as
    // ready.
    TArray<uint32_t> files;
    if (data->flags & ITEM_FLAG_COMPOSITE)
        CpsManifestAddFiles(1, &data->fileId, &files);
    else if (data->fileId)
        files.Add(data->fileId);
    bool ready = true;
    // The file is polled before the earlier result is looked at, so every file is requested in the
    // first call. With the operands swapped, a missing first file would hold back the request for
    // the second until the first had arrived.
    for (uint32_t f : files)
        ready = CrItemFileReady(f, poll) && ready;
    return ready;
}

class CrDoll : public UiCtlBase {
public:
    static void OnClassTerm() { CrItemFilesRelease(); }

    void OnCreate(const FrameMsgCreate* create) override {
        m_context = create ? (CrContext*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(m_context, "m_context"))
            return;
        FrameCreate(frameId, 0, CR_DOLL_CHILD_DOWNLOAD, CrDownloadProc, 0, L"Download");
        // Creating a child runs other code, which may have ended this frame; nothing is subscribed
        // then, and m_subscribed stays false so that OnDestroy has nothing to undo.
        if (!FrameIsValid(frameId))
            return;
        CrLetMouseThrough(frameId);
        UiMsgSubscribe<UI_MSG_CR_APPEARANCE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_SEX_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_SLOT_ITEM_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_FLAGS_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_STATE_CHANGED>(frameId);
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        m_subscribed = true;
        SendWord();
        // Read before DressAll, since PutOn decides by m_showHead whether the head item is shown.
        m_showHead = CrContextTestFlags(m_context, CR_FLAG_SHOW_HEAD);
        DressAll();
        FrameApplyForm(frameId, L"CharCreate-Doll");
    }
    void OnDestroy() override {
        if (m_subscribed)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_PRE_RENDER);
    }
    void OnShow(uintptr_t show) override {
        if (!m_context)
            return;
        if (const FrameId scene = CrContextGetSceneFrame(m_context))
            FrameSendMsg(scene, UI_PREGAME_MSG_SHOW_CREATION_MODEL, (const void*)(uintptr_t)(show ? 1 : 0), nullptr);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply, (void)answered;
        if (!m_context)
            return 0;
        switch (msgId) {
        case UI_MSG_CR_APPEARANCE_CHANGED:
        case UI_MSG_CR_SEX_CHANGED: {
            // Both messages compare the same three values, so when one choice raises both, the
            // first does the full change and the second merely sends the word again.
            const uint32_t word = CrContextGetWord(m_context);
            const uint32_t p = CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, word);
            const uint32_t c = CharDataAppearanceDecode(CHAR_APPEARANCE_RACE, word);
            const uint32_t s = CrContextGetSex(m_context);
            if (p != m_profession || c != m_campaign || s != m_sex) {
                m_profession = p, m_campaign = c, m_sex = s;
                // Every equipment slot is emptied before the new word goes out, so the old
                // character's items are not left on a figure of another profession, campaign or
                // sex. DressAll then puts on what the context holds now.
                for (uint32_t e = 0; e < CR_DOLL_EQUIP_SLOTS; ++e)
                    SendSlot(0, e);
                SendWord();
                DressAll();
            } else {
                SendWord();
            }
            break;
        }
        case UI_MSG_CR_SLOT_ITEM_CHANGED:
            // The value is a creation slot, not an equipment slot; Dress translates it. Values of
            // 9 and up are dropped.
            if (const UiMsgCrValue* v = UiMsgPayload<UI_MSG_CR_SLOT_ITEM_CHANGED>(msgId, payload))
                if (v->value < CR_SLOTS)
                    Dress(v->value);
            break;
        case UI_MSG_CR_FLAGS_CHANGED: {
            const bool showHead = CrContextTestFlags(m_context, CR_FLAG_SHOW_HEAD);
            if (showHead != m_showHead) {
                m_showHead = showHead;
                Dress(0);
            }
            break;
        }
        // PutOn shows weapons and the head item in the body state alone, so entering or leaving
        // that state changes what the figure wears even though no item has changed.
        case UI_MSG_CR_STATE_CHANGED: DressAll(); break;
        default: break;
        }
        return 0;
    }
    void OnPreRender(const void* payload) override {
        const float elapsed = payload ? *(const float*)payload : 0;
        // The reads finish on another thread: every waiting item's files
        // are polled first and the items then put on from what the polls
        // saw, so items sharing a file that arrives meanwhile go on in the
        // same frame.
        if (m_context && !Pending()) {
            for (int pass = 0; pass < 2; ++pass)
                for (unsigned slot = 0; slot < CR_SLOTS; ++slot) {
                    const uint32_t e = CrSlotEquipSlot(slot);
                    // The loop runs over creation slots but the mask has a bit for each equipment
                    // slot. The range test comes first, so a slot without equipment (9) is passed
                    // over before the shift.
                    if (e >= CR_DOLL_EQUIP_SLOTS || !(m_waiting & (1u << e)))
                        continue;
                    const uint32_t item = CrContextGetSlotItem(m_context, slot);
                    if (!pass) {
                        if (item)
                            CrItemFilesReady(item);
                    } else if (!item) {
                        PutOn(e, 0);
                    } else if (CrItemFilesReady(item, false)) {
                        PutOn(e, item);
                    }
                }
        }
        // Runs every frame, also while a creation is pending, so the composite work goes on when
        // dressing is held back.
        CpsPollPending();
        if (elapsed > 0)
            ModelAdvanceTime(elapsed);
    }

private:
    // The creation frame answers this broadcast with 1 from the accepted creation until the answer
    // to the character selection. Without an answer the value stays 0, which means dressing goes
    // on.
    bool Pending() const {
        uint32_t pending = 0;
        FrameMsgBroadcast(UI_MSG_CR_QUERY_PENDING, nullptr, &pending);
        return pending != 0;
    }
    FrameId Download() const { return FrameGetChild(frameId, CR_DOLL_CHILD_DOWNLOAD); }
    void    SendWord() {
        const uint32_t word = CrContextGetWord(m_context);
        if (const FrameId scene = CrContextGetSceneFrame(m_context))
            FrameSendMsg(scene, UI_PREGAME_MSG_SET_CREATION_APPEARANCE, &word, nullptr);
    }
    void SendSlot(uint32_t item, uint32_t e) {
        // The pair is a local array, so the receiver has to read it during the send. The item
        // comes first, then the equipment slot.
        const uint32_t slot[2] = {item, e};
        if (const FrameId scene = CrContextGetSceneFrame(m_context))
            FrameSendMsg(scene, UI_PREGAME_MSG_SET_CREATION_SLOT, slot, nullptr);
    }
    // Each Dress sends messages that may end this frame, so its validity is tested before every
    // slot.
    void DressAll() {
        for (unsigned slot = 0; slot < CR_SLOTS && FrameIsValid(frameId); ++slot)
            Dress(slot);
    }
    void Dress(unsigned slot) {
        // A slot with a colour request outstanding is left as it is, since its item is about to be
        // replaced.
        if (CrContextIsSlotBusy(m_context, slot))
            return;
        const uint32_t e = CrSlotEquipSlot(slot);
        if (e >= CR_DOLL_EQUIP_SLOTS)
            return;
        const uint32_t item = CrContextGetSlotItem(m_context, slot);
        // While the creation is pending the files are not even asked for, because the second test
        // is skipped. An item of 0 passes straight on: taking something off needs no files.
        if (item && (Pending() || !CrItemFilesReady(item))) {
            PutOn(e, 0);
            m_waiting |= 1u << e;
            if (const FrameId list = Download())
                FrameSendMsg(list, CR_DOWNLOAD_MSG_ADD, (const void*)(uintptr_t)e, nullptr);
            return;
        }
        PutOn(e, item);
    }
    // Last step for every slot change: ends the wait, applies the rules of the wizard's state and
    // sends the result to the scene. The item sent may therefore be 0 although the context holds
    // one.
    void PutOn(uint32_t e, uint32_t item) {
        // The wait ends on the item given, before the state rules below can hide it. A weapon
        // whose files arrive in the appearance state loses its mark and icon but is sent as 0;
        // entering the body state runs DressAll, which puts it on. An item of 0 leaves mark and
        // icon alone, because Dress passes 0 for slots that have to wait.
        if (item) {
            m_waiting &= ~(1u << e);
            if (const FrameId list = Download())
                FrameSendMsg(list, CR_DOWNLOAD_MSG_REMOVE, (const void*)(uintptr_t)e, nullptr);
        }
        const uint32_t state = CrContextGetState(m_context);
        if (state != CR_STATE_BODY && (e == CR_DOLL_WEAPON_A || e == CR_DOLL_WEAPON_B))
            item = 0;
        if (e == CR_DOLL_HEAD && (state != CR_STATE_BODY || !m_showHead))
            item = 0;
        // CrItemFilesReady reports an unknown id as ready, so it gets this far and is turned into
        // an empty slot here.
        if (item && !ItemCliGetData(item)) {
            LogMsg(LOG_WARNING, "Invalid item id %u set on slot %u", item, e);
            item = 0;
        }
        SendSlot(item, e);
    }

    CrContext* m_context = nullptr;
    // Sex 2 matches neither sex, so the first look or sex message takes the full path and dresses
    // everything anew.
    uint32_t   m_profession = 0, m_campaign = 3, m_sex = 2;
    // Bit e stands for equipment slot e: 0x10 means that slot 4 waits for files.
    uint32_t   m_waiting = 0;
    bool       m_showHead = false;
    bool       m_subscribed = false;
};

// ---- the download list ----

HFrameImageList s_downloadImages;

// One icon's slide: start and target are x positions, progress runs from 0 to 1 between them. The
// icon's frame is not stored; it is found as the child with code equipSlot + 1.
struct CrDownloadEntry {
    float    start, target, progress;
    uint32_t equipSlot;
};

class CrDownloadList : public UiCtlBase {
public:
    static void OnClassInit() {
        // One image list serves every download list. OnClassTerm sets it to null after closing, so
        // that a later class start builds it again.
        if (!s_downloadImages)
            s_downloadImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 0, Coord2u{32, 32},
                                                           Coord2u{128, 64}, UiArtName(CR_DOWNLOAD_ART).c_str(), 8);
    }
    static void OnClassTerm() {
        if (s_downloadImages)
            HandleClose(s_downloadImages);
        s_downloadImages = nullptr;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        // The caption starts invisible, as the list is empty; Add fades it in with the first entry
        // and Remove fades it out with the last.
        if (const FrameId caption = FrameCreate(frameId, CR_DOWNLOAD_CAPTION_STYLE, CR_DOWNLOAD_CHILD_CAPTION,
                                                CtlTextProc, (uintptr_t)TextEncode(CR_DOWNLOAD_TEXT), L"Caption"))
            FrameSetOpacity(caption, 0);
        if (!FrameIsValid(frameId))
            return;
        CrLetMouseThrough(frameId);
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        m_subscribed = true;
    }
    void OnDestroy() override {
        if (m_subscribed)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_PRE_RENDER);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId != CR_DOWNLOAD_MSG_ADD && msgId != CR_DOWNLOAD_MSG_REMOVE)
            return 0;
        *answered = true;
        // The slot number travels in the pointer value itself, which must not be dereferenced.
        const uint32_t e = (uint32_t)(uintptr_t)payload;
        if (msgId == CR_DOWNLOAD_MSG_ADD)
            Add(e);
        else
            Remove(e);
        return 1;
    }
    void OnPreRender(const void* payload) override {
        const float elapsed = payload ? *(const float*)payload : 0;
        for (CrDownloadEntry& entry : m_entries) {
            // Elapsed time is added directly, so a slide lasts one unit of it, and the cap stops
            // the icon at its target. From 100 to 72 with progress 0.25 the icon stands at 100 +
            // 0.25 * -28 = 93.
            entry.progress += elapsed > 0 ? elapsed : 0;
            if (entry.progress > 1)
                entry.progress = 1;
            if (const FrameId icon = FrameGetChild(frameId, (int32_t)entry.equipSlot + 1))
                FrameSetRect(icon, Vec2{entry.start + entry.progress * (entry.target - entry.start), 0},
                             Vec2{CR_DOWNLOAD_ICON, CR_DOWNLOAD_ICON});
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        (void)layout;
        if (const FrameId caption = FrameGetChild(frameId, CR_DOWNLOAD_CHILD_CAPTION))
            FrameSetRect(caption, Vec2{0, 0}, FrameMeasureUnbounded(caption));
    }

private:
    CrDownloadEntry* Find(uint32_t e) {
        for (CrDownloadEntry& entry : m_entries)
            if (entry.equipSlot == e)
                return &entry;
        return nullptr;
    }
    void Add(uint32_t e) {
        // The doll may announce a slot that is already listed, for example on each state change
        // while it waits; the second call changes nothing.
        if (CrDownloadIcon(e) == CR_DOWNLOAD_NO_ICON || Find(e))
            return;
        // Tested before the entry is added, so it holds for the first one.
        if (!m_entries.Count())
            if (const FrameId caption = FrameGetChild(frameId, CR_DOWNLOAD_CHILD_CAPTION))
                FrameFadeOpacity(caption, 0, 1, CR_DOWNLOAD_FADE, 0);
        m_entries.Add(CrDownloadEntry{0, 0, 0, e});
        // An icon still fading out from an earlier removal goes at once.
        if (const FrameId old = FrameGetChild(frameId, (int32_t)e + 1))
            FrameDestroy(old);
        const CtlImageListRecord image = {s_downloadImages, (int32_t)CrDownloadIcon(e)};
        if (const FrameId icon = FrameCreate(frameId, 0, (int32_t)e + 1, CtlImageListProc, (uintptr_t)&image, nullptr)) {
            // The entry is already counted, so Count() - 1 is its index: the third icon stands two
            // steps past the caption. Replace then finds it at its target and it does not slide.
            FrameSetRect(icon, Vec2{CaptionWidth() + 4 + CR_DOWNLOAD_STEP * (m_entries.Count() - 1), 0},
                         Vec2{CR_DOWNLOAD_ICON, CR_DOWNLOAD_ICON});
            FrameFadeOpacity(icon, 0, 1, CR_DOWNLOAD_FADE, FRAME_FADE_FROM_SOURCE);
        }
        Replace();
    }
    void Remove(uint32_t e) {
        CrDownloadEntry* entry = Find(e);
        if (!entry)
            return;
        // The icon lives on until its fade ends, but its entry goes now. Replace walks the
        // entries, so the others close the gap while this one fades where it stands.
        if (const FrameId icon = FrameGetChild(frameId, (int32_t)e + 1))
            FrameFadeOpacity(icon, 1, 0, CR_DOWNLOAD_FADE, FRAME_FADE_DESTROY);
        m_entries.RemoveAt((uint32_t)(entry - m_entries.Ptr()));
        Replace();
        if (!m_entries.Count())
            if (const FrameId caption = FrameGetChild(frameId, CR_DOWNLOAD_CHILD_CAPTION))
                FrameFadeOpacity(caption, 1, 0, CR_DOWNLOAD_FADE, 0);
    }
    float CaptionWidth() const {
        const FrameId caption = FrameGetChild(frameId, CR_DOWNLOAD_CHILD_CAPTION);
        return caption ? FrameMeasureUnbounded(caption).x : 0;
    }
    // Each icon slides from where it is to its place in the row.
    void Replace() {
        float x = CaptionWidth() + 4;
        for (CrDownloadEntry& entry : m_entries) {
            // The target serves as the start when the icon's frame is missing. Restarting from the
            // present position lets an icon caught in mid-slide change course without a jump.
            Vec2 pos = {x, 0};
            if (const FrameId icon = FrameGetChild(frameId, (int32_t)entry.equipSlot + 1))
                FrameGetLayoutInfo(icon, &pos, nullptr, nullptr, nullptr);
            entry.start = pos.x;
            entry.target = x;
            entry.progress = 0;
            x += CR_DOWNLOAD_STEP;
        }
    }

    TArray<CrDownloadEntry> m_entries;
    bool                    m_subscribed = false;
};

}  // namespace

// Slots of 9 and up have no icon, and Add ignores them.
uint32_t CrDownloadIcon(uint32_t equipSlot) {
    return equipSlot < CR_DOLL_EQUIP_SLOTS ? CR_DOWNLOAD_ICONS[equipSlot] : CR_DOWNLOAD_NO_ICON;
}

int32_t CrDollProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrDoll>(hdr, payload, reply);
}

int32_t CrDownloadProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrDownloadList>(hdr, payload, reply);
}

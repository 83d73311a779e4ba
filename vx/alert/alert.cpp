// The alert window (see alert.h).
#include "vx/alert/alert.h"

#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/gr/grdevice.h"
#include "vx/const/consttext.h"
#include "vx/download/dndlg.h"

#include <windows.h>

namespace {

enum : unsigned {
    TEXT_PRODUCT = 52,
    TEXT_YES     = 53,
    TEXT_NO      = 54,
    TEXT_OK      = 55,
};

// A control hands its id back through OnCommand. The panel and the texts carry 0, which no case
// there handles.
enum : unsigned {
    ALERT_ID_LINK = 1,
    ALERT_ID_OK   = 2,  // "OK" and "Yes"
    ALERT_ID_NO   = 3,
};

// The panels below repeat this size as literal rectangles, {0, 0, 600, 200}, so a new size has to
// be entered there as well.
constexpr unsigned ALERT_WIDTH = 600, ALERT_HEIGHT = 200;
constexpr unsigned ALERT_URL_CHARS = 260;

constexpr uint32_t ALERT_FACE       = 0xFFECE9D8;
constexpr uint32_t ALERT_BLACK      = 0xFF000000;
constexpr uint32_t ALERT_LINK       = 0xFF003399;
constexpr uint32_t ALERT_LINK_HOVER = 0xFFFF3300;

// Buttons of the alert also follow the pointer.
constexpr uint32_t ALERT_BUTTON_DEFAULT = DN_FLAG_DESIGNATED | DN_FLAG_HOVER;

// Base of both alerts: it prepares the link's text, turns commands into `done` and `result`, and
// pumps messages. The controls are added from outside, by AlertShow or by the derived constructor,
// before Run starts.
class AlertWindow : public DnDialog {
public:
    explicit AlertWindow(int urlId)
        : DnDialog(ConstTextEmbGet(TEXT_PRODUCT), ALERT_WIDTH, ALERT_HEIGHT, false, DN_KIT_ALERT), m_urlId(urlId) {
        wchar_t url[ALERT_URL_CHARS];
        UrlBuild(urlId, L"", ALERT_URL_CHARS, url);
        // The link control takes narrow text, so the wide URL is converted once here. One UTF-16
        // unit needs at most 3 bytes in UTF-8, hence the 260 * 3 = 780 bytes of m_url.
        StrWideToUtf8(m_url, url, sizeof m_url);
    }

    void OnCommand(unsigned id) override {
        switch (id) {
        case ALERT_ID_LINK:
            // The page must not open behind a full-screen game window.
            if (GrDeviceIsCreated())
                OsWindowMinimize((HWND)GrDeviceGetWindow(nullptr));
            UrlOpen(m_urlId);
            break;
        case ALERT_ID_OK:
            // Closing the window alone would leave `result` at 0; the 1 set here is what tells
            // "Yes" from a window that went away by itself.
            OsWindowClose();
            done = true;
            result = 1;
            break;
        case ALERT_ID_NO:
            OsWindowClose();
            done = true;
            result = 0;
            break;
        }
    }

    // Pumps until a button closed the alert, its window went or no plain
    // window is left (other plain windows may outlive it).
    void Run() {
        // The conditions are tested again after each pump, because handling a message can set
        // `done` or remove the window.
        while (!done && OsWindowGetHandle() && OsWindowPumpMessages(true)) {
        }
    }

    const char* Url() const { return m_url; }

    bool done = false;
    int result = 0;

protected:
    int m_urlId;
    char m_url[ALERT_URL_CHARS * 3];
};

class AlertChoiceWindow : public AlertWindow {
public:
    // The base constructor has already filled m_url when the body hands it to the link.
    AlertChoiceWindow(const char* message, const char* question, int urlId) : AlertWindow(urlId) {
        // The two buttons are 76 wide with a gap of 8, together 160, so they run from 220 to 380
        // and sit centred in 600.
        DnDialogAdd({
            new DnPanel(0, {0, 0, 600, 200}, ALERT_FACE),
            new DnText(0, {16, 16, 584, 96}, ALERT_BLACK, OS_TEXT_WRAP, message),
            new DnText(0, {16, 128, 584, 144}, ALERT_BLACK, OS_TEXT_WRAP, question),
            new DnButton(ALERT_ID_OK, {220, 167, 296, 190}, ALERT_FACE, ALERT_BLACK, ALERT_BUTTON_DEFAULT,
                         ConstTextEmbGet(TEXT_YES)),
            new DnButton(ALERT_ID_NO, {304, 167, 380, 190}, ALERT_FACE, ALERT_BLACK, DN_FLAG_HOVER,
                         ConstTextEmbGet(TEXT_NO)),
            new DnLink(ALERT_ID_LINK, {16, 96, 584, 128}, ALERT_LINK, ALERT_LINK_HOVER, 0, m_url),
        });
    }
};

}  // namespace

void AlertShow(const char* message, int urlId) {
    AlertWindow window(urlId);
    window.DnDialogAdd({
        new DnPanel(0, {0, 0, 600, 200}, ALERT_FACE),
        new DnText(0, {16, 16, 584, 128}, ALERT_BLACK, OS_TEXT_WRAP, message),
        new DnButton(ALERT_ID_OK, {262, 167, 338, 190}, ALERT_FACE, ALERT_BLACK, ALERT_BUTTON_DEFAULT,
                     ConstTextEmbGet(TEXT_OK)),
        new DnLink(ALERT_ID_LINK, {16, 128, 584, 144}, ALERT_LINK, ALERT_LINK_HOVER, 0, window.Url()),
    });
    // The link was given a pointer into `window`, which stays in scope until the loop has ended.
    window.Run();
}

int AlertShowChoice(const char* message, const char* question, int urlId) {
    AlertChoiceWindow window(message, question, urlId);
    window.Run();
    return window.result;
}

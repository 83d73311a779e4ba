// The store window's page table.
#include "vx/ui/store/storepages.h"

#include "vx/ui/game/charcreate/crbutton.h"
#include "vx/ui/store/storebrowse.h"
#include "vx/ui/store/storecheckout.h"
#include "vx/ui/store/storenav.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storephone.h"
#include "vx/ui/store/storepromo.h"
#include "vx/ui/store/storestart.h"

namespace {

// State n becomes bit n, the form in which StorePage::states is read, so n has to stay below 32.
constexpr uint32_t S(int32_t state) { return 1u << state; }
// One bit for each of the STORE_STATES states, less the start state; the shift needs STORE_STATES
// to be below 32.
constexpr uint32_t ALL_BUT_START = ((1u << STORE_STATES) - 1) & ~S(STORE_STATE_START);
constexpr uint32_t CATEGORY_STATES = S(STORE_STATE_STORE_START) | S(STORE_STATE_STORE_LAST);

// A row's index is the child code of its page, so moving a row renumbers its neighbours. The
// values after the states are layer, style, focus, whenNext and panel. A state picks its pages by
// its bit: the phone state shows BtnPrev, Logo, PhonePayment and Warning. One control may serve
// several rows, as CrBtnNextProc does for BtnNext, NewNext and LoginNext, each with states of its
// own. PhonePayment leaves panel false; its option buttons and code panels add StorePagePanelProc
// themselves.
const StorePage s_storePages[STORE_PAGES] = {
    {L"BtnCancel", CrBtnCancelProc, S(STORE_STATE_LINK) | S(STORE_STATE_LINK_LOGIN), 1, 0, false, false, false},
    {L"BtnNext", CrBtnNextProc, S(STORE_STATE_CREATE_NEW) | S(STORE_STATE_LINK), 1, 0, false, true, false},
    {L"BtnPrev", CrBtnPrevProc,
     S(STORE_STATE_CHECKOUT) | S(STORE_STATE_CREATE_LOGIN) | S(STORE_STATE_CREATE_NEW) | S(STORE_STATE_PHONE), 1, 0,
     false, false, false},
    {L"BtnShopPrev", CrBtnPrevProc, CATEGORY_STATES, 1, 0, false, false, false},
    {L"Categories", StoreCategoriesProc, S(STORE_STATE_PROMO) | CATEGORY_STATES, 2, 0, false, false, false},
    {L"Checkout", StoreCheckoutPageProc, S(STORE_STATE_CHECKOUT), 0, 0, true, false, true},
    {L"CheckoutNext", CrStoreCheckoutNextProc, S(STORE_STATE_CHECKOUT), 0, 0, false, true, false},
    {L"Confirm", StoreConfirmProc, S(STORE_STATE_CONFIRM), 0, 0, true, false, true},
    {L"CreateLogin", StoreCreateLoginPageProc, S(STORE_STATE_CREATE_LOGIN), 0, 0, true, false, true},
    {L"CreateNew", StoreCreateNewPageProc, S(STORE_STATE_CREATE_NEW), 0, 0, true, false, true},
    {L"NewNext", CrBtnNextProc, S(STORE_STATE_CREATE_LOGIN), 0, 0, false, true, false},
    {L"LinkExisting", StoreLinkPageProc, S(STORE_STATE_LINK) | S(STORE_STATE_LINK_LOGIN), -1, 0, true,
     false, true},
    {L"LoginNext", CrBtnNextProc, S(STORE_STATE_LINK_LOGIN), 1, 0, false, true, false},
    {L"Logo", CrStoreLogoProc, ALL_BUT_START, 5, 0, false, false, false},
    {L"PhonePayment", StorePhonePageProc, S(STORE_STATE_PHONE), 1, 0, true, false, false},
    {L"Promo", StorePromoPageProc, S(STORE_STATE_PROMO), 2, 0, true, false, false},
    {L"NavBar", StoreNavBarProc, S(STORE_STATE_PROMO) | S(STORE_STATE_START) | CATEGORY_STATES, 4, 0, false,
     false, false},
    {L"StartPage", StoreStartPageProc, S(STORE_STATE_START), 1, 0, true, false, false},
    {L"Store", StoreBrowsePageProc, CATEGORY_STATES, 0, 0, false, false, false},
    {L"TopBar", CrStoreTopBarProc, S(STORE_STATE_PROMO) | S(STORE_STATE_START) | CATEGORY_STATES, -1, 0, false, false,
     false},
    {L"Warning", CrStoreWarningProc,
     S(STORE_STATE_CHECKOUT) | S(STORE_STATE_PHONE) | CATEGORY_STATES, 0, 0, false, false, false},
};

}  // namespace

// The table is static and constant, so the pointer stays valid; indexes must be below STORE_PAGES.
const StorePage* StorePagesGet() { return s_storePages; }

// The checkout's entry panels: the payment card panel (the options the
// server offered with a quote, the fields the chosen one needs) and the
// billing address panel.  Each reports its completeness to its parent with
// notification 6 {1 complete, 0 not} and copies its part into a StoreOrder
// when asked.  Every field is a secret box: its text lives only in the box
// and in the order record, which the caller wipes once it is sent.
#pragma once

#include "engine/frame/frtree.h"
#include "net/login/gcstoremsg.h"
#include "vx/ui/store/store.h"

#include <stdint.h>

constexpr unsigned STORE_ORDER_ITEMS = 100;
constexpr unsigned STORE_CARD_OPTIONS = 14;  // option slots taken from a quote
constexpr uint32_t STORE_CARD_TYPE_NONE = 0;
constexpr uint32_t STORE_CARD_TYPES = 14;     // types 1 to 13
constexpr uint32_t STORE_CARD_VALUE_NEW = 0xFFFFFFFFu;  // an option the player fills in

// The order as the checkout fills it; all zero before.  Texts are
// zero-terminated within their arrays.
struct StoreOrder {
    uint32_t itemCount;
    uint32_t productIds[STORE_ORDER_ITEMS];
    uint32_t counts[STORE_ORDER_ITEMS];
    uint32_t cardType;
    wchar_t  securityCode[6];
    uint32_t issueNumber;
    uint32_t startMonth;  // 1 to 12, 0 not given
    uint32_t startYear;   // modulo 100, 0 not given
    wchar_t  cardholder[64];
    wchar_t  street[64];  // line 1, and line 2 after a line feed
    wchar_t  city[28];
    wchar_t  stateCode[3];
    wchar_t  otherState[28];
    wchar_t  countryCode[3];
    wchar_t  otherCountry[28];
    wchar_t  cardNumber[64];
    wchar_t  postalCode[12];
    wchar_t  expiry[64];  // "MM/YYYY"
    wchar_t  account1[64];
    wchar_t  account2[64];
    wchar_t  account3[10];
};

// Messages of both panels (from the checkout page).
constexpr uint32_t STORE_CARD_MSG_RESET = 70;     // empties the card fields but the name
constexpr uint32_t STORE_CARD_MSG_FILL = 71;      // payload: StoreOrder* to fill
constexpr uint32_t STORE_CARD_MSG_OPTIONS = 72;   // payload: const GcStoreQuoteRecord*; the first fills the list
constexpr uint32_t STORE_ADDRESS_MSG_FILL = 70;   // payload: StoreOrder* to fill
constexpr uint32_t STORE_PANEL_NOTIFY_COMPLETE = 6;

enum : int32_t {
    STORE_CARD_CHILD_NAME = 0,
    STORE_CARD_CHILD_NUMBER = 1,
    STORE_CARD_CHILD_CODE = 2,
    STORE_CARD_CHILD_ACCOUNT1 = 3,
    STORE_CARD_CHILD_ACCOUNT2 = 4,
    STORE_CARD_CHILD_ACCOUNT3 = 5,
    STORE_CARD_CHILD_ISSUE = 6,
    STORE_CARD_CHILD_TITLE = 7,
    STORE_CARD_CHILD_EXPIRY_LABEL = 8,
    STORE_CARD_CHILD_NOTE = 9,
    STORE_CARD_CHILD_START_LABEL = 10,
    STORE_CARD_CHILD_EXPIRY_MONTH = 11,
    STORE_CARD_CHILD_EXPIRY_YEAR = 12,
    STORE_CARD_CHILD_START_MONTH = 13,
    STORE_CARD_CHILD_START_YEAR = 14,
    STORE_CARD_CHILD_NO_START = 15,
    STORE_CARD_CHILD_LOGO = 16,
    STORE_CARD_CHILD_TYPE_IMAGE = 17,
    STORE_CARD_CHILD_OPTIONS = 18,
    STORE_CARD_CHILDREN = 19,
};
int32_t StoreCheckoutCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t {
    STORE_ADDRESS_CHILD_STREET1 = 0,
    STORE_ADDRESS_CHILD_STREET2 = 1,
    STORE_ADDRESS_CHILD_CITY = 2,
    STORE_ADDRESS_CHILD_OTHER_STATE = 3,
    STORE_ADDRESS_CHILD_OTHER_COUNTRY = 4,
    STORE_ADDRESS_CHILD_POSTAL = 5,
    STORE_ADDRESS_CHILD_TITLE = 6,
    STORE_ADDRESS_CHILD_COUNTRY_LABEL = 7,
    STORE_ADDRESS_CHILD_STATE_LABEL = 8,
    STORE_ADDRESS_CHILD_COUNTRY = 9,
    STORE_ADDRESS_CHILD_STATE = 10,
    STORE_ADDRESS_CHILDREN = 11,
};
int32_t StoreCheckoutAddressProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A two-letter code as a drop list's item data (two UTF-16 units, the first
// in the low half), and back.
constexpr uint32_t StoreCodePack(wchar_t a, wchar_t b) { return (uint32_t)(uint16_t)a | ((uint32_t)(uint16_t)b << 16); }
uint32_t StoreCodePack(const wchar_t* code);
void     StoreCodeUnpack(uint32_t data, wchar_t out[3]);
// The order of the country and state lists: "__", CA, FR, DE, IT, ES, GB,
// US first, then by name with ASCII letters folded (a drop list sort).
int StoreCodeSortAfter(const wchar_t* textA, uint32_t dataA, const wchar_t* textB, uint32_t dataB);
// Fills a drop list with the countries (after a "no country" entry unless
// withNone is false) or the US states, sorted.
void StoreFillCountryList(FrameId list, bool withNone = true);
void StoreFillStateList(FrameId list);
// The billing address panel's lists on a font change (the lists ask for
// their texts again themselves): the chosen country and state stay chosen;
// the "no country" entry stays only while no country is chosen.
void StoreRefillAddressLists(FrameId panel);

// ---- the checkout page ------------------------------------------------------------
//
// The store's "Checkout" page: the cart, the two panels and the subtotal.
// It notifies the store with 6 {1: the order may be sent, 0: not} whenever
// that changes, and with STORE_CHECKOUT_NOTIFY_IDLE after ten minutes
// without activity.  It takes STORE_PAGE_MSG_FILL (reply: the zeroed
// StoreOrder to fill from the cart and both panels) and
// STORE_PAGE_MSG_UPDATE (the cart may have changed: a new subtotal a
// second later).
enum : int32_t {
    STORE_CHECKOUT_CHILD_CART = 0,
    STORE_CHECKOUT_CHILD_CARD = 1,
    STORE_CHECKOUT_CHILD_ADDRESS = 2,
    STORE_CHECKOUT_CHILD_TOTALS = 3,
    STORE_CHECKOUT_CHILD_TEXT = 4,
    STORE_CHECKOUT_CHILD_ERROR = 6,  // a failed subtotal; its retry asks again
};
constexpr uint32_t STORE_CHECKOUT_READY_ADDRESS = 1, STORE_CHECKOUT_READY_CARD = 2,
                   STORE_CHECKOUT_READY_SUBTOTAL = 4, STORE_CHECKOUT_READY_QUANTITIES = 8,
                   STORE_CHECKOUT_READY_ALL = 15;
constexpr uint32_t STORE_CHECKOUT_NOTIFY_IDLE = 7;
int32_t StoreCheckoutPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Sends a filled order as the login layer's card order (its texts cut at
// their arrays' ends, the words {0, type, issue, start month, start year});
// the caller wipes the record.  0 when refused (more entries than it holds).
int StoreOrderSend(StoreOrder* order);

// ---- the store account pages ---------------------------------------------------------
//
// LinkExisting signs in with a store account or chooses a new one;
// CreateNew takes the holder's personal data and CreateLogin the new
// account's name, password, question and answer.  Each reports its
// completeness with notification 6; LinkExisting reports the choice with 7
// {1 existing, 0 new}.  Every field is a secret box.

struct StoreAccountRecord {
    uint32_t birthYear;
    uint32_t birthMonth;
    uint32_t birthDay;
    uint32_t choice;  // 1: the first of the choice pair
    wchar_t  accountName[36];
    wchar_t  password[16];
    wchar_t  question[256];
    wchar_t  answer[32];
    wchar_t  firstName[28];
    wchar_t  lastName[28];
    wchar_t  street1[32];
    wchar_t  street2[32];
    wchar_t  city[28];
    wchar_t  stateCode[32];
    wchar_t  otherState[32];
    wchar_t  countryCode[28];
    wchar_t  blank[28];
    wchar_t  postalCode[12];
    wchar_t  phone[20];
    wchar_t  email[64];
    uint32_t terms;  // the terms box checked
};

// LinkExisting: 70 empties the password; STORE_LINK_MSG_ACCOUNT (store.h)
// answers the account name and password into its reply StoreLinkRecord.
constexpr uint32_t STORE_LINK_MSG_CLEAR_PASSWORD = 70;
constexpr uint32_t STORE_ACCOUNT_MSG_FILL = 70;    // payload: StoreAccountRecord*
constexpr uint32_t STORE_LINK_NOTIFY_CHOICE = 7;

enum : int32_t {
    STORE_LINK_CHILD_BACKGROUND = 0,
    STORE_LINK_CHILD_EXISTING = 1,
    STORE_LINK_CHILD_NEW = 2,
    STORE_LINK_CHILD_NAME = 3,
    STORE_LINK_CHILD_PASSWORD = 4,
    STORE_LINK_CHILD_IMAGE = 5,
    STORE_LINK_CHILD_TEXT = 6,
};
int32_t StoreLinkPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t {
    STORE_NEW_CHILD_BACKGROUND = 0,
    STORE_NEW_CHILD_COUNTRY = 1,
    STORE_NEW_CHILD_MONTH = 2,
    STORE_NEW_CHILD_DAY = 3,
    STORE_NEW_CHILD_YEAR = 4,
    STORE_NEW_CHILD_STATE = 5,
    STORE_NEW_CHILD_CHOICE_YES = 6,
    STORE_NEW_CHILD_CHOICE_NO = 7,
    STORE_NEW_CHILD_FIRST_NAME = 8,
    STORE_NEW_CHILD_LAST_NAME = 9,
    STORE_NEW_CHILD_STREET1 = 10,
    STORE_NEW_CHILD_STREET2 = 11,
    STORE_NEW_CHILD_CITY = 12,
    STORE_NEW_CHILD_POSTAL = 13,
    STORE_NEW_CHILD_OTHER_STATE = 14,
    STORE_NEW_CHILD_PHONE = 15,
    STORE_NEW_CHILD_EMAIL = 16,
    STORE_NEW_CHILD_TEXT_FIRST = 17,  // .. 22
    STORE_NEW_CHILD_STATE_LABEL = 22,
    STORE_NEW_CHILD_STATUS_FIRST = 23,  // .. 27: name, age, address, phone, e-mail
    STORE_NEW_CHILDREN = 28,
};
constexpr uint32_t STORE_NEW_CHECK_NAME = 1, STORE_NEW_CHECK_AGE = 2, STORE_NEW_CHECK_ADDRESS = 4,
                   STORE_NEW_CHECK_PHONE = 8, STORE_NEW_CHECK_EMAIL = 0x10, STORE_NEW_CHECKS = 0x1F;
int32_t StoreCreateNewPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t {
    STORE_LOGIN_CHILD_BACKGROUND = 0,
    STORE_LOGIN_CHILD_TERMS = 1,
    STORE_LOGIN_CHILD_NAME = 2,
    STORE_LOGIN_CHILD_PASSWORD = 3,
    STORE_LOGIN_CHILD_PASSWORD_AGAIN = 4,
    STORE_LOGIN_CHILD_QUESTION = 5,
    STORE_LOGIN_CHILD_ANSWER = 6,
    STORE_LOGIN_CHILD_TEXT_FIRST = 7,    // .. 10
    STORE_LOGIN_CHILD_STATUS_FIRST = 11, // .. 13: name, password, question and answer
};
constexpr uint32_t STORE_LOGIN_CHECK_NAME = 1, STORE_LOGIN_CHECK_PASSWORD = 2, STORE_LOGIN_CHECK_QUESTION = 4,
                   STORE_LOGIN_CHECKS = 7;
int32_t StoreCreateLoginPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The holder's age on a day: whole years from the birth date.
uint32_t StoreAgeOn(uint32_t year, uint32_t month, uint32_t day, uint32_t birthYear, uint32_t birthMonth,
                    uint32_t birthDay);

// The checkout's entry panels: the payment card panel (the options the
// server offered with a quote, the fields the chosen one needs) and the
// billing address panel.  Each reports its completeness to its parent with
// notification 6 {1 complete, 0 not} and copies its part into a StoreOrder
// when asked.  Every field is a secret box: its text lives only in the box
// and in the order record, which the caller wipes once it is sent.
#pragma once

#include "engine/frame/frtree.h"
#include "net/login/gcstoremsg.h"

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
// Fills a drop list with the countries (after a "no country" entry) or the
// US states, sorted.
void StoreFillCountryList(FrameId list);
void StoreFillStateList(FrameId list);

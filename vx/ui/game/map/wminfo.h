// The world map screen's travel dialog: opened beside a clicked location
// (the screen's child 5), it shows the location's picture, name and
// description (with the alliance holding a faction town), lets the player
// pick a district or, for a location reached by sea, a port, and offers
// Travel and Cancel.  Travel notifies the screen (6), which asks for the
// choice (WM_INFO_MSG_GET_CHOICE) and sends the travel request.
#pragma once

#include "engine/frame/frplace.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Create parameter: a pointer to this record (the anchor in the parent's
// coordinates: the location's point the callout points at).
struct WmInfoCreate {
    uint32_t mission;
    Vec2     anchor;
};

// The choice: reply of WM_INFO_MSG_GET_CHOICE (reply required).
struct WmTravelChoice {
    uint32_t language;   // 18: none
    int32_t  district;   // 0: any
    uint32_t map;        // the clicked location, or the chosen port
    int32_t  territory;
};

constexpr uint32_t WM_INFO_MSG_GET_CHOICE = 70;
constexpr uint32_t WM_INFO_NOTIFY_TRAVEL = 6;

// Child codes.
constexpr int32_t WM_INFO_CHILD_BORDER = 0, WM_INFO_CHILD_CANCEL = 1, WM_INFO_CHILD_TRAVEL = 2,
                  WM_INFO_CHILD_DISTRICT = 3, WM_INFO_CHILD_GAP_PORTS = 4, WM_INFO_CHILD_PORTS = 5,
                  WM_INFO_CHILD_THUMB = 6, WM_INFO_CHILD_TABARD = 7, WM_INFO_CHILD_DESCRIPTION = 8,
                  WM_INFO_CHILD_PORTS_TITLE = 9, WM_INFO_CHILD_TITLE = 10;

// The forms: a guild hall, a location reached through the port list, any
// other location.
constexpr const wchar_t* WM_INFO_FORM = L"GmMapInfo";
constexpr const wchar_t* WM_INFO_FORM_GUILD_HALL = L"GmMapInfo-GuildHall";
constexpr const wchar_t* WM_INFO_FORM_PORTS = L"GmMapInfo-UsingPortList";

// The tabard's border art (32 x 32, nine-grid).
constexpr uint32_t WM_INFO_ART_TABARD_BORDER = 175175;

int32_t MapInfoProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The holding alliance's tabard in a bordered frame (base: the tabard control).
int32_t MapInfoTabardProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

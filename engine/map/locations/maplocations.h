// Named locations: two lists of points with a direction and a value.  The
// stripped payload packs a record into 11 bytes; the bloat step expands it
// into the 16-byte records the bloated payload holds.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr uint32_t MAP_LOCATIONS_MAGIC = 0x090923F8;
constexpr uint32_t MAP_LOCATION_LISTS = 2;

struct MapLocation {
    float x, y;
    float angle;  // radians
    float value;
};

struct MapLocations {
    TArray<MapLocation> lists[MAP_LOCATION_LISTS] = {TArray<MapLocation>(16), TArray<MapLocation>(16)};
};

// A bloated-stage payload into the lists; false (lists emptied) when it is
// malformed or lacks its end section.
bool MapLocationsParse(uint32_t bytes, const void* data, MapLocations* locations);
// Stripped to bloated; false when the payload is malformed.
bool MapLocationsBloat(uint32_t bytes, const void* data, TArray<uint8_t>* dest);

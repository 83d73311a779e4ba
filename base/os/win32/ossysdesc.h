// The description of the player's machine: a fixed 92-byte record sent to the
// authentication server at login and printed in part by crash reports; and
// the user's language and region from the Windows locale.
#pragma once

#include <stdint.h>

#pragma pack(push, 1)
struct OsSystemDescription {
    uint8_t  version;             // 3
    uint8_t  reserved0;
    uint16_t size;                // 92
    uint8_t  processors;
    uint8_t  reserved1;
    uint16_t cpuFeatures;         // OS_CPU_FEATURE_*
    uint16_t cpuMhz;              // 0 without a time-stamp counter
    uint16_t cpuSignature;        // family 8-11, model 4-7, stepping 0-3
    char     cpuVendor[12];       // not terminated
    uint8_t  osMajor;
    uint8_t  osMinor;
    uint16_t memoryMb;
    uint32_t systemFlags;         // OS_SYSTEM_FLAG_*
    uint32_t displayDeviceId;
    uint32_t displayDriverBuild;  // low 16 bits of the driver version
    uint32_t displayVendorId;
    uint16_t videoMemoryMb;
    uint16_t directXLevel;        // 0x9020, 0x8161, 0x8120, 0x8020 or 0
    char     soundName[24];       // terminated within the field
    char     soundVendor[16];     // terminated within the field
    uint32_t soundCaps;           // EAX level 0-3, channels 4-15, 3D channels 16-27
};
#pragma pack(pop)
static_assert(sizeof(OsSystemDescription) == 92, "the record is sent as it is");

constexpr uint8_t OS_SYSTEM_DESCRIPTION_VERSION = 3;

// Processor feature bits.
constexpr uint16_t OS_CPU_FEATURE_3DNOW = 1 << 0;
constexpr uint16_t OS_CPU_FEATURE_CMOV = 1 << 1;
constexpr uint16_t OS_CPU_FEATURE_ECX7 = 1 << 2;
constexpr uint16_t OS_CPU_FEATURE_HTT = 1 << 3;
constexpr uint16_t OS_CPU_FEATURE_MMX = 1 << 4;
constexpr uint16_t OS_CPU_FEATURE_PSN = 1 << 5;
constexpr uint16_t OS_CPU_FEATURE_SSE = 1 << 6;
constexpr uint16_t OS_CPU_FEATURE_SSE2 = 1 << 7;
constexpr uint16_t OS_CPU_FEATURE_SSE3 = 1 << 8;
constexpr uint16_t OS_CPU_FEATURE_TSC = 1 << 9;

// System flags.
constexpr uint32_t OS_SYSTEM_FLAG_MODEM = 1 << 0;
constexpr uint32_t OS_SYSTEM_FLAG_CONNECTION_UNKNOWN = 1 << 1;
constexpr uint32_t OS_SYSTEM_FLAG_DVD = 1 << 2;
constexpr uint32_t OS_SYSTEM_FLAG_DRIVES_UNKNOWN = 1 << 3;

// Fills the whole record.  Takes 100 ms or more (it times the processor
// clock) and loads several system libraries: callers make it once.  Every
// source is optional; what cannot be measured stays 0.
void OsGetSystemDescription(OsSystemDescription* record);

// Only the cheap part: version, size, processor count, identification and
// the Windows version.  No heap, no library load: the crash report uses it.
void OsGetSystemBasics(OsSystemDescription* record);

// The sound device, copied into every record made afterwards (texts are cut
// to 23 and 15 characters).
void OsSetSoundInfo(const char* deviceName, const char* vendor, unsigned channels, unsigned channels3d,
                    unsigned eaxLevel);

// Code-page class of the system's ANSI code page: 932 -> 5, 936 -> 4, 949 -> 2,
// 950 -> 3, 1250 -> 6, 1251 -> 7, 1252 -> 1, any other -> 0.
int OsCodePageToLanguage();
int OsCodePageClass(unsigned codePage);
// Text language of the user's default locale (0 English and any other).
int OsGetUserLanguage();
int OsLanguageFromLangId(uint16_t langId);
// 0 North America, 1 Korea, -1 any other, from the user locale's country code.
int OsGetUserRegion();
int OsRegionFromCountry(int countryCode);

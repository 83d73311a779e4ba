// The writer of composite data files for the tests, the fuzz target (which
// writes parsed tables back) and the content tool's figures: id lists per
// race, profession and type, then the records, each header followed by the
// file ids of its mask's bits.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace cpswriter {

constexpr unsigned kProfessions = 11;
constexpr unsigned kTypes = 20;
constexpr unsigned kSlots = 11;

struct Record {
    uint32_t header = 0;           // its file mask is completed from the nonzero files
    uint32_t file[kSlots] = {};
};

inline uint32_t Header(unsigned type, unsigned profession = 0, uint32_t flags = 0) {
    return (uint32_t)type << 22 | (uint32_t)profession << 18 | flags;
}

inline Record MakeRecord(unsigned type, unsigned profession, std::initializer_list<std::pair<unsigned, uint32_t>> files,
                         uint32_t flags = 0) {
    Record r;
    r.header = Header(type, profession, flags);
    for (auto& f : files)
        r.file[f.first] = f.second;
    return r;
}

struct File {
    unsigned races = 0;
    std::map<std::tuple<unsigned, unsigned, unsigned>, std::vector<uint16_t>> lists;  // (race, profession, type)
    std::vector<Record> records;                                                      // composite id 0 first
    std::vector<uint8_t> trailer;                                                     // raw bytes after the records

    std::vector<uint16_t>& List(unsigned race, unsigned profession, unsigned type) {
        return lists[std::make_tuple(race, profession, type)];
    }

    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> out;
        auto u16 = [&](uint32_t v) {
            out.push_back((uint8_t)v);
            out.push_back((uint8_t)(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        out.push_back((uint8_t)races);
        for (unsigned race = 0; race < races; ++race) {
            for (unsigned prof = 0; prof < kProfessions; ++prof) {
                for (unsigned type = 0; type < kTypes; ++type) {
                    auto it = lists.find(std::make_tuple(race, prof, type));
                    if (it == lists.end()) {
                        u16(0);
                        continue;
                    }
                    u16((uint32_t)it->second.size());
                    for (uint16_t id : it->second)
                        u16(id);
                }
            }
        }
        for (const Record& r : records) {
            uint32_t header = r.header;
            for (unsigned slot = 0; slot < kSlots; ++slot)
                if (r.file[slot])
                    header |= 1u << slot;
            u32(header);
            for (unsigned slot = 0; slot < kSlots; ++slot)
                if (header & 1u << slot)
                    u32(r.file[slot]);
        }
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }
};

// The smallest data that builds a body: one race, one profession, the
// skeleton file and a face, hair, torso, legs, arms and feet all of one
// geometry file.
inline File OneBody(unsigned profession, uint32_t skeletonFile, uint32_t partFile) {
    File data;
    data.races = 1;
    data.records.resize(2);
    data.records[1] = MakeRecord(1, profession, {{0, skeletonFile}});
    data.List(0, profession, 1) = {1};
    for (unsigned type : {11u, 13u, 3u, 4u, 5u, 6u}) {
        data.List(0, profession, type) = {(uint16_t)data.records.size()};
        data.records.push_back(MakeRecord(type, profession, {{0, partFile}}));
    }
    return data;
}

}  // namespace cpswriter

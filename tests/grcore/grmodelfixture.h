// Shared by the model, render and light tests: a device, a camera looking
// along +y from (0, -100, 0), small boxes as geosets, layer materials and
// models with their transform captured and world transforms set.
#pragma once

#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/log.h"
#include "grfixture.h"

#include <string>
#include <vector>

// Log lines containing a word, written while the reader lives.
class GrLogLines {
public:
    GrLogLines() : m_log(LogQueueOpen(0)) {}
    ~GrLogLines() { LogQueueClose(m_log); }
    std::vector<std::string> Take(const wchar_t* word) {
        std::vector<std::string> lines;
        unsigned severity;
        while (const wchar_t* line = LogQueueRead(m_log, &severity))
            if (wcsstr(line, word)) {
                std::string narrow;
                for (const wchar_t* c = line; *c && *c != L'\n'; ++c)
                    narrow += (char)*c;
                lines.push_back(narrow);
            }
        return lines;
    }

private:
    LogQueueReader* m_log;
};

class GrModelTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        IGrTransformReset();
        device = Create();
        Camera(0);
    }
    void TearDown() override {
        if (device)
            GrDeviceFlush(device);
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        m_handles.clear();
        IGrTransformReset();
        GrTest::TearDown();
    }

    template <class H> H Keep(H handle) {
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }
    template <class H> void Drop(H handle) {
        std::erase(m_handles, (HandleRecord*)handle);
        HandleClose(handle);
    }

    // The eye moves back by `shift`: a new transform state for what is
    // captured next.
    static void Camera(float shift) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -100 - shift, 0}, {0, 0, 0}, {0, 0, 1});
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.5707964f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
    }

    // A box of half size h around c, both windings on every face (ray
    // queries hit it from any side).
    HGrGeoset Box(GrVec3 c, float h = 1) {
        float v[8][3];
        for (int i = 0; i < 8; ++i)
            v[i][0] = c.x + (i & 1 ? h : -h), v[i][1] = c.y + (i & 2 ? h : -h), v[i][2] = c.z + (i & 4 ? h : -h);
        static const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        std::vector<uint16_t> indices;
        for (const auto& f : faces)
            indices.insert(indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3], f[0], f[2], f[1], f[0], f[3], f[2]});
        return Keep(GrGeosetCreate(8, GR_FVF_POSITION, v, (uint32_t)indices.size(), indices.data(), 0));
    }

    // One texture layer with op (0 opaque, 3 translucent).
    HGrMaterial Material(uint32_t op, uint32_t flags, uint32_t sortOrder, HGrTexture texture = nullptr) {
        if (!texture)
            texture = Keep(TestTextureCreate());
        return Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, flags, sortOrder));
    }

    // Every world transform the identity, the current transform captured.
    HGrModel Model(std::vector<HGrGeoset> geosets, std::vector<HGrMaterial> materials, uint32_t userData = 0) {
        std::vector<HGrGeometry> geometries(geosets.begin(), geosets.end());
        HGrModel model = Keep(GrModelCreate((uint32_t)geosets.size(), geometries.data(), materials.data(), nullptr,
                                            nullptr));
        if (!model)
            return nullptr;
        GrModelSetUserData(model, userData);
        CIGrModel* object = IGrModelFromHandle(model);
        for (uint32_t w = 0; w < object->m_combiner.m_worldToCombined.Count(); ++w)
            IGrModelResetTransform(object, w);
        GrModelCaptureTransform(model);
        return model;
    }
    HGrModel BoxModel(GrVec3 c, HGrMaterial material, uint32_t userData = 0) {
        return Model({Box(c)}, {material}, userData);
    }

    HGrDevice device = nullptr;
    std::vector<HandleRecord*> m_handles;
};

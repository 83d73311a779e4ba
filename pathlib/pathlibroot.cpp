// The library's root object: shapes, meshes by format, and their release.
#include "pathlib/pathlibint.h"

#include <string.h>

#include <vector>

namespace pathlib {

// Hands out shapes and meshes as raw pointers while keeping ownership of each in its own lists.
// Release deletes the meshes alone and leaves the root usable, so more can be loaded afterwards;
// shapes last until the root itself is destroyed. A refused request is reported through the
// handler, if there is one, and returns null.
class Root : public IPathExtRoot {
public:
    explicit Root(IPathExtErrorHandler* handler) : m_handler(handler) {}
    ~Root() override {
        // Meshes go before shapes, because a prepared mesh keeps a pointer to its shape. Release
        // empties its list, so an earlier call leaves nothing to delete twice.
        Release();
        for (Shape* shape : m_shapes)
            delete shape;
    }
    IPathExtShape* NewShape(uint32_t count, const int32_t* coordinates) override {
        if (count < 3 || count > 64 || !coordinates) {
            Error("NewShape", "a shape needs 3 to 64 corners");
            return nullptr;
        }
        m_shapes.push_back(pathlib::NewShape(count, coordinates));
        return m_shapes.back();
    }
    IPathExtMesh* LoadMesh(const char* format, const char* data, uint32_t bytes, const char* const*) override {
        if (!format || strcmp(format, "tok")) {
            Error("LoadMesh", "unknown mesh format");
            return nullptr;
        }
        const char* error = nullptr;
        Mesh* mesh = Mesh::Load(data, bytes, &error);
        if (!mesh) {
            Error("LoadMesh", error);
            return nullptr;
        }
        m_meshes.push_back(mesh);
        return mesh;
    }
    void Release() override {
        for (Mesh* mesh : m_meshes)
            delete mesh;
        m_meshes.clear();
    }

private:
    void Error(const char* kind, const char* text) {
        if (m_handler)
            m_handler->Error(kind, text, nullptr);
    }
    IPathExtErrorHandler* m_handler;
    std::vector<Shape*>   m_shapes;
    std::vector<Mesh*>    m_meshes;
};

IPathExtRoot* NewRoot(IPathExtErrorHandler* handler) { return new Root(handler); }

}  // namespace pathlib

// The interface between the client and the outside path library
// (PathEngine.dll): the library's one export, by ordinal 1, makes the root
// object; everything else is a virtual call on the objects it hands out.
// The client builds against this header and so does our own library
// (pathlib/), with the same compiler, so the object layouts agree.
//
// Positions are integers in mesh units; cell -1 is off the mesh.  Walls
// come back with the walkable side on their left.  Paths never hold the
// start position.
#pragma once

#include <stdint.h>

struct PathExtPosition {
    int32_t x, y, cell;
};

// The program's own object, told of the library's errors; its answer 0
// tells the library to go on.
class IPathExtErrorHandler {
public:
    virtual ~IPathExtErrorHandler() {}
    virtual int Error(const char* kind, const char* text, const char* const* attributes) = 0;
};

class IPathExtShape {
public:
    virtual ~IPathExtShape() {}
};

class IPathExtPath {
public:
    virtual ~IPathExtPath() {}
    virtual uint32_t Size() const = 0;
    virtual const PathExtPosition* Positions() const = 0;
};

class IPathExtCollision {
public:
    virtual ~IPathExtCollision() {}
    // The blocking wall x0, y0, x1, y1, its free side on the left.
    virtual void Segment(int32_t out[4]) const = 0;
};

class IPathExtMesh {
public:
    virtual ~IPathExtMesh() {}
    // Prepare the mesh for collision and for path queries with the shape.
    virtual void PrepareCollision(IPathExtShape* shape, const char* const* attributes) = 0;
    virtual void PreparePaths(IPathExtShape* shape, const char* const* attributes) = 0;
    // The nearest position on the mesh within `range` (cell -1: none).
    virtual PathExtPosition PositionFor(int32_t x, int32_t y, int32_t range) const = 0;
    virtual float HeightAt(const PathExtPosition& position) const = 0;
    // Null when the goal cannot be reached.
    virtual IPathExtPath* ShortestPath(IPathExtShape* shape, void* context, const PathExtPosition& start,
                                       const PathExtPosition& goal) = 0;
    virtual IPathExtPath* CurvedPath(IPathExtShape* shape, IPathExtPath* path, int32_t a, int32_t b, int32_t c,
                                     int32_t sections, float smoothness, float tension) = 0;
    // Null when the shape moves from start to (x, y) without touching a
    // wall; *cell gets the cell at the end of a free move.
    virtual IPathExtCollision* FirstCollision(IPathExtShape* shape, void* context, const PathExtPosition& start,
                                              int32_t x, int32_t y, int32_t* cell) = 0;
};

class IPathExtRoot {
public:
    virtual ~IPathExtRoot() {}
    // A convex polygon of vertexCount corners (x, y pairs), clockwise.
    virtual IPathExtShape* NewShape(uint32_t vertexCount, const int32_t* coordinates) = 0;
    // Null when the bytes are no mesh of that format.
    virtual IPathExtMesh* LoadMesh(const char* format, const char* data, uint32_t bytes,
                                   const char* const* attributes) = 0;
    // Frees every mesh (with its paths and collisions); keeps the root and
    // the shapes.
    virtual void Release() = 0;
};

// Export ordinal 1.
typedef IPathExtRoot* (*PathExtFactoryProc)(IPathExtErrorHandler* handler);
constexpr uint16_t PATH_EXT_FACTORY_ORDINAL = 1;

// The mesh format "tok" of our own library, little-endian: magic, version,
// vertex count, vertices (x, y as 32-bit integers, height as a float),
// triangle count, triangles (three 32-bit vertex indices, counter-clockwise
// with y up).
constexpr uint32_t PATH_EXT_MESH_MAGIC = 0x4D4E5856;  // "VXNM"
constexpr uint32_t PATH_EXT_MESH_VERSION = 1;

// Helpers shared by the terrain's queries (trnquery.cpp, trndisplayed.cpp).
#pragma once

#include "engine/map/terrain/terrainint.h"

#include <math.h>

struct TrnAltitudeAcc {
    float altitude = INFINITY;
    Vec3  normalSum = {0.0f, 0.0f, 0.0f};
    bool  found = false;
};

// The height of a sample, the column and row clamped into the grid.
float TrnHeightClamped(const Terrain* terrain, int64_t col, int64_t row);
// World position and height of a sample inside the grid.
Vec3  TrnSamplePoint(const Terrain* terrain, uint32_t col, uint32_t row);
// Cells (x0, y0, x1, y1, ends exclusive) under a world rectangle inside the terrain.
void  TrnCellRange(const Terrain* terrain, float X0, float Y0, float X1, float Y1, uint32_t range[4]);
// The circle's square clipped to the terrain; false when nothing is left
// (or a coordinate is not finite).
bool  TrnClipCircle(const Terrain* terrain, const TerrainCircle& circle, float r, float out[4]);
float TrnQueryRadius(float radius);
// The altitude test of one triangle, its points relative to the centre.
void  TrnAltitudeTriangle(const Vec3& P, const Vec3& Q, const Vec3& R, float r, bool wantAltitude, bool wantNormal,
                          TrnAltitudeAcc* acc);
void  TrnAltitudeCell(const Terrain* terrain, uint32_t col, uint32_t row, float cx, float cy, float r,
                      bool wantAltitude, bool wantNormal, TrnAltitudeAcc* acc);
// The circle's radius as the queries take it and the cells under its
// square; false when it misses the terrain.
bool  TrnAltitudeRange(const Terrain* terrain, const TerrainCircle& circle, float* r, uint32_t range[4]);
// The full-resolution test of the cells of `range` inside chunk (cx, cy).
void  TrnAltitudeChunkCells(const Terrain* terrain, const uint32_t range[4], uint32_t cx, uint32_t cy,
                            const TerrainCircle& circle, float r, bool wantAltitude, bool wantNormal,
                            TrnAltitudeAcc* acc);
// The result of an altitude query, the floor plane applied.
bool  TrnAltitudeFinish(const Terrain* terrain, TrnAltitudeAcc* acc, float* altitude, Vec3* normal);

// The displayed triangles of a chunk: built, triangulated and drawn from
// boxes.  Other chunks answer from the full-resolution surface.
TerrainChunk* TrnDisplayedChunk(Terrain* terrain, uint32_t cx, uint32_t cy, uint32_t finishBudget);
// Sample coordinates (within the chunk) of bintree node k of box b.
void TrnNodeSamples(uint32_t box, uint32_t node, TrnPoint out[3]);

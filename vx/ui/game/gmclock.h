// The clock sweep: a translucent black sector over a rectangle that shrinks
// clockwise from twelve o'clock as a countdown runs, the part of the turn
// still to go.  Skill images draw their countdown clock with it.
//
// The sweep is laid out in the rectangle's own proportions (the corners are
// the eighths of the turn), so on any rectangle every vertex stays inside.
// Coordinates have y growing upward, as paint rectangles do.  A total that
// is zero, negative or not finite counts as finished at once.  Once the
// time is up the geometry keeps its last sector and Advance answers false:
// the caller stops drawing the model then.
#pragma once

#include "engine/gr/grdynvtx.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <stdint.h>

class GmClock {
public:
    // Elapsed time and rectangle zero, the geometry made, and the material
    // all clocks share made by the first.
    void       Init(float totalSeconds);
    // Closes the geometry; the last clock closes the shared material.
    void       Release();
    // A new model of the sweep over rect (the caller's reference: close it),
    // null when the rectangle is not valid or nothing could be made.
    HGrModel   SetRect(const GrRect& rect);
    // elapsedSeconds at most totalSeconds; a negative or undefined elapsed
    // time is taken as 0.
    void       SetTime(float elapsedSeconds, float totalSeconds);
    // True while time remains after adding dt seconds (a negative or
    // undefined dt adds nothing).
    bool       Advance(float dt);
    bool       IsFinished() const;
    HGrDynaset GetGeometry() const { return m_geometry; }

private:
    void Rebuild();

    HGrDynaset m_geometry = nullptr;
    float      m_elapsed = 0;
    GrRect     m_rect = {};
    float      m_total = 0;

    static HGrMaterial s_material;
    static uint32_t    s_count;
};

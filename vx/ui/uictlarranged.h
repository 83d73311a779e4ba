// The base of a window that places its children itself.
//
// Arrange(width, place) gives the height the children take at that width
// and, when place is set, puts them there.  FRAME_MSG_LAYOUT places them at
// the frame's width; FRAME_MSG_MEASURE answers {the asked width, that
// height}.  Both are answered here: the classes below are not asked.
//
// Frame points run up from a frame's bottom; windows that stack their
// children from the top down place them with PlaceDown, by their distance
// from the top of the height the layout gives.
#pragma once

#include "vx/ui/uictlbase.h"

// Places child with its top `down` below `top` (a height, points running
// up), its left at x.
inline void UiCtlPlaceDown(FrameId child, float top, float x, float down, Vec2 size) {
    FrameSetRect(child, {x, top - down - size.y}, size);
}

class UiCtlArranged : public UiCtlBase {
public:
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout) {
            m_top = layout->height;
            Arrange(layout->width, true);
        }
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {measure->width, Arrange(measure->width, false)};
        Answer(0);
    }

protected:
    virtual float Arrange(float width, bool place) = 0;
    // While placing: the height the layout gave, the top children hang from.
    float Top() const { return m_top; }
    void  PlaceDown(FrameId child, float x, float down, Vec2 size) const {
        UiCtlPlaceDown(child, m_top, x, down, size);
    }

private:
    float m_top = 0;
};

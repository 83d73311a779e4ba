// The base of a window that places its children itself.
//
// Arrange(width, place) gives the height the children take at that width
// and, when place is set, puts them there.  FRAME_MSG_LAYOUT places them at
// the frame's width; FRAME_MSG_MEASURE answers {the asked width, that
// height}.  Both are answered here: the classes below are not asked.
#pragma once

#include "vx/ui/uictlbase.h"

class UiCtlArranged : public UiCtlBase {
public:
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {measure->width, Arrange(measure->width, false)};
        Answer(0);
    }

protected:
    virtual float Arrange(float width, bool place) = 0;
};

// The district windows' common class: both take their district by
// UI_CTL_DISTRICT_MSG_SET.
#pragma once

#include "vx/ui/controls/uictldistrict.h"
#include "vx/ui/uictlbase.h"

class UiDistrictWindow : public UiCtlBase {
protected:
    virtual void Set(UiDistrict district) = 0;

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != UI_CTL_DISTRICT_MSG_SET || !payload)
            return 0;
        *answered = true;
        Set(*(const UiDistrict*)payload);
        return 1;
    }
};

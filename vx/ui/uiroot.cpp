#include "vx/ui/uiroot.h"

#include "vx/ui/uictlbase.h"

namespace {

class UiRoot : public UiCtlBase {};

}  // namespace

int32_t UiRootProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiRoot>(hdr, payload, reply);
}

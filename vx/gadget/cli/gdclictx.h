// The gadget client's context, for the module's own files.
#pragma once

#include "vx/gadget/cli/gdcliapi.h"

#include "base/rtl/array.h"

struct GadgetCliContext {
    TArray<GadgetKind> kinds{ 16 };
    TArray<wchar_t>    dialog{ 256 };  // message 266's texts, terminated once non-empty
};

namespace IGadgetCli {
GadgetCliContext*     Ctx();
// The kind at `kindIndex`, the table grown to it; null (logged) past
// GADGET_KINDS_MAX.
GadgetKind*           KindGrow(uint32_t kindIndex, uint32_t msgId);
// The client object of a gadget agent (definition 2); null otherwise.
GadgetAgent*          AgentFind(AgentId agent);
}  // namespace IGadgetCli

// The account client's context: its life with the property context and the
// reset on leaving the game server.
#include "vx/account/acctcliint.h"

#include "base/rtl/prop.h"

namespace {

[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_ACCOUNT, AccountCliContextCreate);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_ACCOUNT, AccountCliContextDestroy);

}  // namespace

void* AccountCliContextCreate() { return new AccountCliContext(); }

void AccountCliContextDestroy(void* value) {
    AccountCliContext* context = (AccountCliContext*)value;
    if (!context)
        return;
    // The windows went with the frames before the context: nobody to tell.
    AcctTemplateStoreClear(&context->templates);
    delete context;
}

void AcctTemplateStoreClear(AcctTemplateStore* store) {
    while (AcctTemplateDir* dir = store->dirs.Head()) {
        store->dirIds.Remove(dir->id);
        delete dir;
    }
    while (AcctTemplate* record = store->templates.Head()) {
        store->templateIds.Remove(record->id);
        delete record;
    }
    for (uint32_t& state : store->state)
        state = ACCT_TEMPLATE_STATE_NONE;
}

AccountCliContext* AcctCtx() {
    AccountCliContext* context = (AccountCliContext*)PropContextGetSlot(PROP_SLOT_ACCOUNT);
    ASSERT(context);
    return context;
}

void AccountCliStart() {}

void AccountCliReset() {
    AccountCliContext* context = AcctCtx();
    context->features.Free();
    context->staged.Free();
}

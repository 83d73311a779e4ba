#include "vx/ui/uilinks.h"

#include "base/services/url.h"
#include "vx/alert/alert.h"

namespace {

bool OpenUrl(int urlId) { return UrlOpen(urlId); }

const UiLinks s_program = {AlertShow, AlertShowChoice, OpenUrl};
const UiLinks* s_links = &s_program;

}  // namespace

const UiLinks* UiLinksGet() { return s_links; }
void UiLinksSet(const UiLinks* links) { s_links = links ? links : &s_program; }
const UiLinks* UiLinksGetDefault() { return &s_program; }

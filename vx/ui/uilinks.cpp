/*
 * Keeps an optional replacement link table; null brings back the default.
 */
#include "vx/ui/uilinks.h"

namespace {

const UiLinks* s_links;

}  // namespace

const UiLinks* UiLinksGet() { return s_links ? s_links : UiLinksGetDefault(); }
void UiLinksSet(const UiLinks* links) { s_links = links; }

#pragma once

// The local-file scheme ("kestrion-file"): lets the page show local files (videos, images,
// reports) through addresses made by convertFileSrc. Reads run off the main thread.
#include <webkit2/webkit2.h>

namespace kestrion::app {

void register_local_file_scheme(WebKitWebContext* context);

} // namespace kestrion::app

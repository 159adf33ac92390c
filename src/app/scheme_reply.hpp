#pragma once

#include "support/scheme_response.hpp"

#include <webkit2/webkit2.h>

namespace kestrion::app {

// Finishes a scheme request with the response; the body moves into the stream WebKit reads.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse&& answer);

} // namespace kestrion::app

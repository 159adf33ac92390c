#pragma once

#include <string>
#include <string_view>

namespace kestrion::utf8 {

bool is_valid(std::string_view s);
// The length of the well-formed sequence that starts s (1 for ASCII), or 0 when none does.
std::size_t sequence_length(std::string_view s);
// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string lossy(std::string_view s);

} // namespace kestrion::utf8

#pragma once

#include "support/json.hpp"

#include <string>

namespace kestrion {

// Where events leave the native side: the app's windows, or kestrion-host's stdout.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit_all(const std::string& event, const Json& payload) = 0;
    // False when the window is gone.
    virtual bool emit_to(const std::string& window, const std::string& event, const Json& payload) = 0;
};

} // namespace kestrion

#pragma once

// The renderer choice, shared with the start-up benchmark's bare window so both draw alike.
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestrion {

// Without a GPU render node WebKit draws in software anyway, and its DMA-BUF renderer then only
// adds buffers (tens of MB) and start-up time. A value the user set is left alone.
inline void choose_renderer()
{
    std::error_code ec;
    bool render_node = false;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            render_node = true;
            break;
        }
    }
    if (!render_node)
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

} // namespace kestrion

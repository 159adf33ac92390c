/*
 * Starts the worker threads once the members they use exist, and shuts down in a fixed order.
 */
#include "support/runtime.hpp"

namespace kestrion {

Runtime::Runtime(unsigned threads, unsigned blocking_threads)
    : m_guard(asio::make_work_guard(m_io))
    , m_blocking(blocking_threads)
{
    if (threads == 0)
        threads = 1;
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { m_io.run(); });
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_guard.reset();
    // Makes run() return without draining the queue. Call shutdown from outside the workers, since
    // a thread cannot join itself.
    m_io.stop();
    for (auto& t : m_threads)
        if (t.joinable())
            t.join();
    m_blocking.stop();
    m_blocking.join();
}

} // namespace kestrion

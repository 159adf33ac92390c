#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace kestrion {

// A multi-threaded task runtime: an io_context (tasks and timers) served by a fixed set of
// worker threads, plus a separate pool for blocking reads so they hold no worker.
class Runtime {
public:
    explicit Runtime(unsigned threads, unsigned blocking_threads = 4);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context& io() { return m_io; }
    void spawn(std::function<void()> task) { asio::post(m_io, std::move(task)); }

    template<typename F> auto run_blocking(F&& fn) -> std::future<decltype(fn())>
    {
        using R = decltype(fn());
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto fut = task->get_future();
        asio::post(m_blocking, [task] { (*task)(); });
        return fut;
    }

    // Stops accepting work and joins the threads; pending tasks end without running.
    void shutdown();

private:
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
    asio::thread_pool m_blocking;
    std::vector<std::thread> m_threads;
    bool m_stopped = false;
};

} // namespace kestrion

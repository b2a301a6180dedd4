// The thread that WinINet calls run on, so that the GUI thread can bound its wait for each.
//
// NB: WinINet's own timeouts bound each wait on the socket, so a trickle never trips them, and
// Wine 8 does not cancel a call blocked in recv() when its handle is closed (measured: 20 s for
// a 1 s budget). So calls run here, in order, and the GUI thread waits for each with a deadline.
// One thread serves request after request, and the hand-overs to the desktop's shell and to
// Task Scheduler between them (Win32Platform::HandOver), which are calls into other processes.
// When a caller gives up on a call, that thread is never given another: it ends once the late
// call returns, and the next request gets a new one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/win32/scoped_win32.h"

namespace dorvex {

class RequestThread {
public:
    // How the GUI thread waits for a call: true when `done` was signalled within `budgetMs`.
    using Wait = std::function<bool(HANDLE done, ::DWORD budgetMs)>;

    // The thread for the next request: the current one, or a new one where the current one was
    // left with a late call. Throws CInternetException when no thread can be started; nothing
    // then points at a thread that was given up on.
    static std::shared_ptr<RequestThread> ForNextRequest();

    // Runs `job` on the thread and waits for it with `wait`. False when the caller gave up (or
    // had given up on this thread before): the job may still be running, the thread ends after
    // it, and it runs no other job.
    bool Run(std::function<void()> job, ::DWORD budgetMs, const Wait& wait);

    // How many request threads run now: the current one, and those still in a late call.
    static int Running() { return s_running; }

    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;
    ~RequestThread() = default;

private:
    RequestThread();
    static std::shared_ptr<RequestThread> Start();
    static ::DWORD WINAPI Loop(void* self);

    win::KernelHandle m_wake, m_done;
    std::function<void()> m_job; // written before m_wake is set, read after it
    std::atomic<bool> m_abandoned{false};
    static inline std::atomic<int> s_running{0};
};

} // namespace dorvex

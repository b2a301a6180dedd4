#include "platform/win32/request_thread.h"

namespace dorvex {

RequestThread::RequestThread()
    : m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_done(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

std::shared_ptr<RequestThread> RequestThread::ForNextRequest() {
    static std::shared_ptr<RequestThread> current; // the GUI thread's alone: requests never overlap
    if (!current || current->m_abandoned) {
        current.reset(); // even if the start below throws, nothing points at the old one
        current = Start();
    }
    return current;
}

std::shared_ptr<RequestThread> RequestThread::Start() {
    std::shared_ptr<RequestThread> t(new RequestThread());
    if (!t->m_wake || !t->m_done)
        throw CInternetException(GetLastError(), DescribeError(GetLastError()));
    // The thread holds its own reference for as long as it runs.
    auto* own = new std::shared_ptr<RequestThread>(t);
    win::KernelHandle thread(CreateThread(nullptr, 0, &Loop, own, 0, nullptr));
    if (!thread) {
        const ::DWORD error = GetLastError();
        delete own;
        throw CInternetException(error, DescribeError(error));
    }
    return t;
}

bool RequestThread::Run(std::function<void()> job, ::DWORD budgetMs, const Wait& wait) {
    if (m_abandoned)
        return false;
    m_job = std::move(job);
    SetEvent(m_wake.get());
    if (budgetMs > 0 && wait(m_done.get(), budgetMs))
        return true;
    // Late: from now on the thread ends after this job and touches nothing else. The wake
    // reaches a thread whose job ended just as the wait gave up, and is back waiting: it finds
    // no job, and ends.
    m_abandoned = true;
    SetEvent(m_wake.get());
    return false;
}

::DWORD WINAPI RequestThread::Loop(void* p) {
    const std::shared_ptr<RequestThread> self =
        std::move(*static_cast<std::shared_ptr<RequestThread>*>(p));
    delete static_cast<std::shared_ptr<RequestThread>*>(p);
    ++s_running;
    for (;;) {
        WaitForSingleObject(self->m_wake.get(), INFINITE);
        std::function<void()> job = std::move(self->m_job);
        self->m_job = nullptr;
        if (!job)
            break;
        job();
        job = nullptr; // what the job holds is let go of here, not at the next wake
        SetEvent(self->m_done.get());
        if (self->m_abandoned)
            break;
    }
    --s_running;
    return 0;
}

} // namespace dorvex

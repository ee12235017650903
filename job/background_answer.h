// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An answer worked out once, on a thread of its own, for whoever needs it
// later: the window starts one when it shows, a job's worker thread waits
// for it (never the UI thread) when a download starts before it is ready.
//
//   The work gets a flag that is raised when the owner goes away; long work
//   checks it between steps and returns early. The owner's destructor
//   raises it and joins, so no thread outlives the program's objects. The
//   answer is always set, also when the work returns early or throws, so a
//   future kept by a worker never breaks when its owner is gone.

#include "job/worker_thread.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <utility>

template <typename T>
class BackgroundAnswer {
public:
    using Work = std::function<T(const std::atomic<bool>& abandoned)>;

    explicit BackgroundAnswer(Work work)
        : answer(promise.get_future().share())
        , worker(std::make_unique<WorkerThread>([this, work = std::move(work)] { run(work); }))
    {
        worker->start();
    }

    ~BackgroundAnswer()
    {
        abandoned.store(true);
        worker->join();
    }

    BackgroundAnswer(const BackgroundAnswer&) = delete;
    BackgroundAnswer& operator=(const BackgroundAnswer&) = delete;

    // Waits for the answer.
    const T& get() const { return answer.get(); }
    bool is_ready() const { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // For a thread that may wait for the answer after this object is gone.
    std::shared_future<T> future() const { return answer; }

private:
    void run(const Work& work)
    {
        try {
            promise.set_value(work(abandoned));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    }

    std::promise<T> promise;
    std::shared_future<T> answer;
    std::atomic<bool> abandoned{false};
    std::unique_ptr<WorkerThread> worker; // last: started once everything it touches exists
};

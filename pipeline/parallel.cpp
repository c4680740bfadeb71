#include "pipeline/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace rw {

namespace {

// Helper threads running in all batches together.
std::atomic<unsigned> g_helpers{0};

// Reserves up to `wanted` helpers from the cores not yet in use.
unsigned take_helpers(unsigned wanted) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned busy = g_helpers.load();
    for (;;) {
        const unsigned free = busy + 1 < cores ? cores - 1 - busy : 0;
        const unsigned take = std::min(wanted, free);
        if (take == 0 || g_helpers.compare_exchange_weak(busy, busy + take)) return take;
    }
}

}  // namespace

void parallel_for(size_t count, const std::function<void(size_t)>& job) {
    if (count == 0) return;
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::exception_ptr error;
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                job(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                if (!error) error = std::current_exception();
            }
        }
    };
    const unsigned wanted = count > 1 ? unsigned(std::min<size_t>(count - 1, 1u << 16)) : 0;
    std::vector<std::thread> threads;
    threads.reserve(wanted);  // before the reservation, so a failure here cannot keep cores taken
    const unsigned helpers = wanted ? take_helpers(wanted) : 0;
    for (unsigned k = 0; k < helpers; ++k) {
        try {
            threads.emplace_back([&] {
                work();
                g_helpers.fetch_sub(1);
            });
        } catch (...) {
            // No thread to be had (or no memory for one): the calling thread does the rest.
            g_helpers.fetch_sub(helpers - k);
            break;
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace rw

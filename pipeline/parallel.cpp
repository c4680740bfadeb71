#include "pipeline/parallel.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace rw {

namespace {

// Helper threads running in all batches together.
std::atomic<unsigned> g_helpers{0};
// Set on every thread while it runs jobs of a batch.
thread_local bool t_in_batch = false;

// Reserves up to `wanted` helpers from the cores not yet in use.
unsigned take_helpers(unsigned wanted) {
    const unsigned cores = parallel_cores();
    unsigned busy = g_helpers.load();
    for (;;) {
        const unsigned free = busy + 1 < cores ? cores - 1 - busy : 0;
        const unsigned take = std::min(wanted, free);
        if (take == 0 || g_helpers.compare_exchange_weak(busy, busy + take)) return take;
    }
}

}  // namespace

unsigned parallel_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned parallel_busy_helpers() { return g_helpers.load(); }

void parallel_for(size_t count, const std::function<void(size_t)>& job) {
    if (count == 0) return;
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::exception_ptr error;
    const auto work = [&] {
        const bool outer = t_in_batch;
        t_in_batch = true;
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                job(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                if (!error) error = std::current_exception();
            }
        }
        t_in_batch = outer;
    };
    const unsigned wanted = count > 1 && !t_in_batch ? unsigned(std::min<size_t>(count - 1, 1u << 16)) : 0;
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

void ByteBudget::acquire_in_turn(size_t index, uint64_t bytes) {
    std::unique_lock<std::mutex> hold(lock_);
    const auto admitted = [&] { return turn_ == index && (held_ == 0 || held_ + bytes <= limit_); };
    if (!admitted()) {
        ++waiting_;
        changed_.wait(hold, admitted);
        --waiting_;
    }
    held_ += bytes;
    ++turn_;
    // Waking every waiter for each of many small items costs more than the items themselves.
    if (waiting_) changed_.notify_all();
}

void ByteBudget::acquire(uint64_t bytes) {
    std::unique_lock<std::mutex> hold(lock_);
    const auto admitted = [&] { return held_ == 0 || held_ + bytes <= limit_; };
    if (!admitted()) {
        ++waiting_;
        changed_.wait(hold, admitted);
        --waiting_;
    }
    held_ += bytes;
}

void ByteBudget::release(uint64_t bytes) {
    const std::lock_guard<std::mutex> hold(lock_);
    held_ -= std::min(bytes, held_);
    if (waiting_) changed_.notify_all();
}

uint64_t import_memory_budget() {
#if defined(__GLIBC__)
    // Image buffers come straight from the system, so a freed one goes back at once: otherwise the
    // allocator raises its threshold after the first free and keeps freed images in each thread's heap,
    // and the working set grows past the budget.
    static const bool once = [] { return mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0; }();
    (void)once;
#endif
    constexpr uint64_t kMost = uint64_t(384) << 20, kLeast = uint64_t(64) << 20;
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return kMost;
    return std::clamp(uint64_t(pages) * uint64_t(page) / 16, kLeast, kMost);
}

}  // namespace rw

#pragma once
// Independent jobs of a batch (encoding the images of an import, the pages of a pack) side by side.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace rw {

// Calls job(i) for every i in [0, count), on the calling thread and on helper threads while cores are
// free; indices are handed out in increasing order. It does not nest: a call made inside a job runs
// its jobs on that job's thread. Each job must touch only its own data; an exception thrown by a job
// is rethrown here once every job has ended.
void parallel_for(size_t count, const std::function<void(size_t)>& job);

// The cores this process may run on (its CPU affinity), at least 1.
unsigned parallel_cores();
// Helper threads currently running for batches.
unsigned parallel_busy_helpers();

// Bytes in flight for a batch whose items need much memory: an item starts only when its bytes fit
// beside those of the items still held, or when nothing is held (so one item larger than the whole
// budget still runs, alone). Items are admitted in index order, so an item waiting for room is never
// overtaken and a later item can never hold the room an earlier one needs.
class ByteBudget {
public:
    explicit ByteBudget(uint64_t limit) : limit_(limit) {}
    // Every index of the batch must pass here once, in any thread, before its work (0 bytes to skip).
    void acquire_in_turn(size_t index, uint64_t bytes);
    // The same in any order, for items that never wait for another item while they hold room.
    void acquire(uint64_t bytes);
    void release(uint64_t bytes);
    uint64_t limit() const { return limit_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t limit_, held_ = 0;
    size_t turn_ = 0;
    unsigned waiting_ = 0;
};

// The working-set budget of the imports and the packer: a few hundred MB, less on a small machine.
uint64_t import_memory_budget();

}  // namespace rw

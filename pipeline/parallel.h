#pragma once
// Independent jobs of a batch (encoding the images of an import, the pages of a pack) side by side.
#include <cstddef>
#include <functional>

namespace rw {

// Calls job(i) for every i in [0, count), on the calling thread and on helper threads while cores are
// free. Calls nested inside a job only take the cores that are still free, so the threads of all
// batches together stay near one per core. Each job must touch only its own data; an exception
// thrown by a job is rethrown here once every job has ended.
void parallel_for(size_t count, const std::function<void(size_t)>& job);

}  // namespace rw

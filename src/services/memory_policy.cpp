#include "memory_policy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QThreadPool>

namespace velnarod::services {

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    // Setting it also keeps it from moving.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void runOnWorker(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}

}  // namespace velnarod::services

/*
 * Keeps the process-wide disk sync choice, Writeback until set.
 */
#include "platform/files/DiskSync.h"

#include <atomic>

namespace {

std::atomic<DiskSync> current{DiskSync::Writeback};

}  // namespace

void setDiskSync(DiskSync how) { current = how; }

DiskSync diskSync() { return current; }

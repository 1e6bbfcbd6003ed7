#pragma once
// How an output reaches the disk before it takes its name. The program
// always takes it there as it writes and syncs at the end; the benchmark
// measures the other ways against it.
enum class DiskSync {
    Writeback,  // on a thread of its own as it is written, fsync at the end
    AtEnd,      // fsync at the end only
    None,       // left to the system
};

void setDiskSync(DiskSync how);
DiskSync diskSync();

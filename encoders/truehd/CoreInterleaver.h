#pragma once
// Writes the packets of a TrueHD stream and its AC-3 core into one file in
// the order of their start times, an AC-3 frame first on a tie. The start
// of a packet is the time of the first sample it decodes to: i x its
// stream's frame size for packet i (a primed AC-3 encoder's frames reach
// back before that, but their packets decode from there). A packet is held
// back until no packet of the other stream can still come before it.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <vector>

class CoreInterleaver {
public:
    enum Lane { Ac3 = 0, TrueHd = 1 };

    // Frame sizes in samples; an unused lane is marked ended at once.
    CoreInterleaver(int32_t ac3FrameSize, int32_t trueHdFrameSize, bool withAc3);

    // Queues the next packet of a lane (an empty packet takes its place in
    // time and writes nothing) and writes what has become due. False when a
    // write failed.
    bool push(Lane lane, const uint8_t* data, size_t size);
    // No more packets on this lane; writes what has become due.
    bool end(Lane lane);
    void setOutput(FILE* stream) { output_ = stream; }

    // Packets received and written per lane (for tests and progress).
    uint64_t received(Lane lane) const { return lanes_[lane].received; }
    size_t pending() const { return lanes_[0].queue.size() + lanes_[1].queue.size(); }

private:
    struct LaneState {
        int64_t frameSize = 0;
        uint64_t received = 0;
        uint64_t written = 0;
        bool ended = false;
        std::deque<std::vector<uint8_t>> queue;
        int64_t startOf(uint64_t index) const { return static_cast<int64_t>(index) * frameSize; }
    };
    bool writeDue();
    bool writeHead(LaneState& lane);

    LaneState lanes_[2];
    FILE* output_ = nullptr;
};

/*
 * Queues each lane's packets and, after every push or end, writes queued heads in start-time
 * order. A lane's written count gives the start of its next packet.
 */
#include "encoders/truehd/CoreInterleaver.h"

CoreInterleaver::CoreInterleaver(int32_t ac3FrameSize, int32_t trueHdFrameSize, bool withAc3) {
    lanes_[Ac3].frameSize = ac3FrameSize;
    lanes_[TrueHd].frameSize = trueHdFrameSize;
    // Without a core the AC-3 lane starts ended, so TrueHD packets are never held back waiting for
    // it.
    lanes_[Ac3].ended = !withAc3;
}

bool CoreInterleaver::push(Lane lane, const uint8_t* data, size_t size) {
    LaneState& l = lanes_[lane];
    l.queue.emplace_back(data, data + size);
    ++l.received;
    return writeDue();
}

bool CoreInterleaver::end(Lane lane) {
    lanes_[lane].ended = true;
    return writeDue();
}

bool CoreInterleaver::writeHead(LaneState& lane) {
    const std::vector<uint8_t>& packet = lane.queue.front();
    bool ok = true;
    if (!packet.empty())
        ok = output_ && std::fwrite(packet.data(), 1, packet.size(), output_) == packet.size();
    lane.queue.pop_front();
    ++lane.written;
    return ok;
}

bool CoreInterleaver::writeDue() {
    LaneState& ac3 = lanes_[Ac3];
    LaneState& thd = lanes_[TrueHd];
    for (;;) {
        // The next packet of each lane starts at its written count; when it has
        // not arrived yet, it can start no earlier than that unless the lane ended.
        const int64_t ac3Start = ac3.startOf(ac3.written);
        const int64_t thdStart = thd.startOf(thd.written);
        const bool ac3Waits = !ac3.queue.empty();
        const bool thdWaits = !thd.queue.empty();
        // Example with AC-3 frames of 1536 and TrueHD frames of 40: after one AC-3 packet (next
        // start 1536) and 38 TrueHD packets (next start 1520), a queued TrueHD head goes first. At
        // 39 TrueHD packets (1560) the AC-3 head goes, and on a tie AC-3 wins through the >=.
        if (ac3Waits && (thdStart >= ac3Start || (thd.ended && !thdWaits))) {
            if (!writeHead(ac3)) return false;
        } else if (thdWaits && (ac3Start > thdStart || (ac3.ended && !ac3Waits))) {
            if (!writeHead(thd)) return false;
        } else {
            return true;
        }
    }
}

// Cutting the DTS core out of DTS-HD packets, and the packet copy stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/convert/DcaCore.h"
#include "engine/convert/Demux.h"
#include "engine/output/IOutput.h"
#include "engine/common/PipelineContext.h"
#include "support/DtsHdShape.h"
#include "support/RawStreams.h"
#include "support/RecordingReporter.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// A packet that starts with a core frame header claiming `coreBytes` bytes,
// followed by filler up to `packetBytes`.
std::vector<uint8_t> packet(size_t coreBytes, size_t packetBytes) {
    // The filler is 0x5A, so the bytes past the header are neither zero nor a copy of the sync
    // bytes.
    std::vector<uint8_t> p(packetBytes, 0x5A);
    const uint8_t sync[] = {0x7F, 0xFE, 0x80, 0x01};
    // A packet shorter than four bytes gets only as much of the sync as fits.
    for (size_t i = 0; i < 4 && i < p.size(); ++i) p[i] = sync[i];
    // The size field is written only when bytes 5 to 7 exist; shorter packets keep filler there.
    if (p.size() >= 8) {
        // Stores coreBytes minus 1 in 14 bits, shifted left by 4 across bytes 5 to 7. For 2012:
        // 2011 is 0x7DB, shifted it is 0x7DB0, so p[5]=0x00, p[6]=0x7D and p[7]=0xB0. Sizes above
        // 16384 wrap because of the mask.
        const uint32_t v = static_cast<uint32_t>((coreBytes - 1) & 0x3FFF) << 4;
        p[5] = static_cast<uint8_t>(v >> 16);
        p[6] = static_cast<uint8_t>(v >> 8);
        p[7] = static_cast<uint8_t>(v);
    }
    return p;
}

// coreSize gives the claimed core length only when the sync is there, the header fits and the
// claim does not exceed the packet. A claim equal to the packet length counts, and every other
// case gives 0.
TEST(DcaCore, CoreSizeOfPackets) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        size_t expected;
    } cases[] = {
        {"DTS-HD MA: core then extension", packet(2012, 2012 + 3000), 2012},
        {"plain DTS: the whole packet", packet(1024, 1024), 1024},
        {"sync but shorter than a header", packet(2012, 20), 0},
        {"core claims more than the packet", packet(4000, 1000), 0},
        {"core exactly the packet", packet(37, 37), 37},
        {"no sync word", std::vector<uint8_t>(64, 0), 0},
        {"too short for a sync word", {0x7F, 0xFE, 0x80}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DcaCore::coreSize(c.data.data(), c.data.size()), c.expected);
    }
}

// forEachCore reports each core and steps over an extension that follows it. Walks continue only
// on 4-byte boundaries: after a 1023-byte core, one pad byte plus the 2600-byte extension puts the
// next core at 3624. Any other bytes, a truncated extension or a leading extension stop the walk.
TEST(DcaCore, EveryCoreOfAPacket) {
    using Spans = std::vector<std::pair<size_t, size_t>>;
    // ext is 2600 bytes long, as the second case shows: 2012 + 2600 = 4612. pad is a single zero
    // byte.
    const std::vector<uint8_t> ext = extensionSubstream(2600, 1), pad(1, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        Spans expected;
    } cases[] = {
        {"core and extension", concat({packet(2012, 2012), ext}), {{0, 2012}}},
        {"the last packet of a stream: two frames", concat({packet(2012, 2012), ext, packet(2012, 2012), ext}),
         {{0, 2012}, {4612, 2012}}},
        {"plain DTS: two cores", concat({packet(1024, 1024), packet(1024, 1024)}), {{0, 1024}, {1024, 1024}}},
        {"units on 4-byte boundaries", concat({packet(1023, 1023), pad, ext, packet(1023, 1023)}),
         {{0, 1023}, {3624, 1023}}},
        {"something else after the core ends the walk", concat({packet(2012, 2012), Bytes(40, 0x5A), packet(2012, 2012)}),
         {{0, 2012}}},
        {"an extension cut short ends the walk", concat({packet(2012, 2012), Bytes(ext.begin(), ext.end() - 1)}),
         {{0, 2012}}},
        {"a packet that starts with an extension has no core", concat({ext, packet(2012, 2012)}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spans got;
        DcaCore::forEachCore(c.data.data(), c.data.size(), [&](size_t offset, size_t bytes) {
            got.emplace_back(offset, bytes);
            // Returning true asks the walk to go on to the next core.
            return true;
        });
        EXPECT_EQ(got, c.expected);
    }
}

// Keeps what the copy stages hand on.
class RecordingOutput : public IOutput {
public:
    // Takes no configuration; open and finish always report success with 1.
    RecordingOutput() : IOutput(nullptr) {}
    int open(OutputSet&, PipelineContext*) override { return 1; }
    int write(const uint8_t* data, size_t bytes) override {
        // Copies each buffer, since the packet data behind it is released before the checks at the
        // end.
        writes.emplace_back(data, data + bytes);
        return 1;
    }
    int finish() override { return 1; }
    std::vector<std::vector<uint8_t>> writes;
};

// Demux writes the whole packet and DcaCore writes just its core. A packet without a usable core
// returns 0 and writes nothing. At end of input, a DcaCore run that never kept a core returns -1
// and is expected to raise one box.
TEST(CopyStages, PacketsAndTheEnd) {
    struct Case {
        const char* name;
        bool core;
        std::vector<uint8_t> data;
        int result;
        size_t written;  // 0: nothing written
        int endResult;   // a DcaCore run that kept no core fails
    } cases[] = {
        {"Demux copies the packet", false, packet(2012, 5000), 1, 5000, 1},
        {"DcaCore keeps the core", true, packet(2012, 5000), 1, 2012, 1},
        {"DcaCore skips a packet without sync", true, std::vector<uint8_t>(100, 1), 0, 0, -1},
        {"DcaCore skips a packet with a cut core", true, packet(2012, 1000), 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineContext context;
        context.demuxPacket = av_packet_alloc();
        // The packet buffer is allocated first, then filled with the case bytes.
        ASSERT_EQ(av_new_packet(context.demuxPacket, static_cast<int>(c.data.size())), 0);
        std::copy(c.data.begin(), c.data.end(), context.demuxPacket->data);
        RecordingOutput output;
        std::unique_ptr<IConver> stage;
        if (c.core) stage = std::make_unique<DcaCore>(&context);
        else stage = std::make_unique<Demux>(&context);
        // The copy stages are opened with no input, only the output and context.
        ASSERT_EQ(stage->open(nullptr, &output, &context), 1);
        EXPECT_EQ(stage->process(), c.result);
        ASSERT_EQ(output.writes.size(), c.written ? 1u : 0u);
        if (c.written) EXPECT_TRUE(output.writes[0] == std::vector<uint8_t>(c.data.begin(), c.data.begin() + c.written));
        // The end of the input writes nothing more.
        av_packet_unref(context.demuxPacket);
        context.endOfInput = 1;
        RecordingReporter recorder;
        EXPECT_EQ(stage->process(), c.endResult);
        EXPECT_EQ(output.writes.size(), c.written ? 1u : 0u);
        // Exactly one box is expected when the end result is negative, and none otherwise.
        EXPECT_EQ(recorder.boxes().size(), c.endResult < 0 ? 1u : 0u);
        av_packet_free(&context.demuxPacket);
    }
}

}  // namespace

/*
 * Gives FFmpeg a write-only AVIOContext whose callbacks write to and seek a descriptor carried in
 * the opaque pointer. Writes loop until every byte is out, and seeks go to lseek. Closing flushes,
 * frees the buffer and the context, and reports the context's first error, but the descriptor is
 * never closed.
 */
#include "platform/DescriptorAvio.h"

#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int kBufferSize = 32768;

// The descriptor travels as the integer value of the opaque pointer, as openDescriptorAvio packs
// it.
int descriptorOf(void* opaque) { return static_cast<int>(reinterpret_cast<intptr_t>(opaque)); }

int writePacket(void* opaque, uint8_t* data, int size) {
    const int fd = descriptorOf(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        // An interrupted write is retried instead of failing the whole packet.
        if (written < 0 && errno == EINTR) continue;
        // A write that takes no bytes becomes EIO, so the loop cannot spin forever.
        if (written <= 0) return written < 0 ? AVERROR(errno) : AVERROR(EIO);
        data += written;
        left -= static_cast<int>(written);
    }
    return size;
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
    const int fd = descriptorOf(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        // Only a regular file reports its size; for a pipe or device FFmpeg is told the size is
        // unknown.
        return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : AVERROR(ENOSYS);
    }
    // AVSEEK_FORCE is an FFmpeg flag that lseek does not know, so it is masked off whence.
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

}  // namespace

AVIOContext* openDescriptorAvio(int fd) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, kBufferSize, 1, reinterpret_cast<void*>(static_cast<intptr_t>(fd)),
                                         nullptr, writePacket, seekTo);
    if (!io) {
        av_free(buffer);
        return nullptr;
    }
    // As FFmpeg's own file protocol: a pipe cannot seek, a file or device can.
    io->seekable = ::lseek(fd, 0, SEEK_CUR) >= 0 ? AVIO_SEEKABLE_NORMAL : 0;
    return io;
}

int closeDescriptorAvio(AVIOContext** io) {
    if (!*io) return 0;
    avio_flush(*io);
    const int error = (*io)->error < 0 ? (*io)->error : 0;
    // The buffer is freed through the context's own pointer, which FFmpeg may have replaced,
    // before the context itself.
    av_freep(&(*io)->buffer);
    avio_context_free(io);
    return error;
}

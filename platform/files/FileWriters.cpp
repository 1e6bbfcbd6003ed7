#include "platform/files/FileWriters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

bool FileWriters::writeAll(const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (!error_) error_ = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

ssize_t FileWriters::writeStream(void* self, const char* data, size_t size) {
    auto* writers = static_cast<FileWriters*>(self);
    return writers->writeAll(reinterpret_cast<const unsigned char*>(data), size) ? static_cast<ssize_t>(size) : -1;
}

int FileWriters::seekStream(void* self, off64_t* offset, int whence) {
    const off_t at = ::lseek(static_cast<FileWriters*>(self)->fd_, static_cast<off_t>(*offset), whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int FileWriters::writePacket(void* self, unsigned char* data, int size) {
    auto* writers = static_cast<FileWriters*>(self);
    if (!writers->writeAll(data, static_cast<size_t>(size))) return AVERROR(writers->error_);
    return size;
}

int64_t FileWriters::seekPacket(void* self, int64_t offset, int whence) {
    const int fd = static_cast<FileWriters*>(self)->fd_;
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : AVERROR(ENOSYS);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

std::FILE* FileWriters::stream() {
    if (stream_ || avio_ || fd_ < 0) return stream_;
    const cookie_io_functions_t functions = {nullptr, writeStream,
                                             seekStream, nullptr};
    stream_ = fopencookie(this, "w", functions);
    if (stream_ && setvbuf(stream_, nullptr, _IOFBF, kWriteBlock) != 0) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    return stream_;
}

AVIOContext* FileWriters::avio() {
    if (stream_ || avio_ || fd_ < 0) return avio_;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kWriteBlock));
    if (!buffer) return nullptr;
    avio_ = avio_alloc_context(buffer, static_cast<int>(kWriteBlock), 1, this, nullptr, writePacket,
                               seekPacket);
    if (!avio_) {
        av_free(buffer);
        return nullptr;
    }
    // As FFmpeg's own file protocol: a pipe cannot seek, a file or device can.
    avio_->seekable = ::lseek(fd_, 0, SEEK_CUR) >= 0 ? AVIO_SEEKABLE_NORMAL : 0;
    return avio_;
}

int FileWriters::close() {
    if (avio_) {
        avio_flush(avio_);
        if (avio_->error < 0 && !error_) error_ = AVUNERROR(avio_->error);
        av_freep(&avio_->buffer);
        avio_context_free(&avio_);
    }
    if (stream_) {
        if (std::fclose(stream_) != 0 && !error_) error_ = errno ? errno : EIO;
        stream_ = nullptr;
    }
    return error_;
}

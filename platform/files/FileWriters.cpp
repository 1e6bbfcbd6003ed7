/*
 * Writes an output through a descriptor that attach records, along with where it stood, whether it
 * can seek and whether background writeback is wanted. stream() or avio() then wraps it in a
 * cookie FILE or an AVIOContext, and all four callbacks funnel into writeAll and seekTo. Positions
 * are kept relative to base_, while end_ holds the furthest byte written so that close can leave
 * the descriptor past it. close flushes whichever wrapper exists, keeps the first errno, and
 * collects the writeback's sync error for diskError().
 */
#include "platform/files/FileWriters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/files/DiskSync.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

void FileWriters::attach(int fd) {
    fd_ = fd;
    struct stat st;
    // Only a regular file gets background writeback; a device or FIFO does not.
    regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const int mode = fcntl(fd, F_GETFL);
    // Appending, every write goes to the end whatever a seek said.
    seekable_ = at >= 0 && mode >= 0 && !(mode & O_APPEND);
    // A pipe's lseek fails, so it counts from 0; a file handed over at offset 100 gets base_ 100,
    // and a seek to 0 lands at byte 100.
    base_ = at >= 0 ? at : 0;
    position_ = end_ = 0;
    diskError_ = 0;
    writeback_ = regular_ && diskSync() == DiskSync::Writeback ? std::make_unique<BackgroundWriteback>() : nullptr;
}

bool FileWriters::writeAll(const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        // An interrupted write is retried; it wrote nothing.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // Only the first failure's errno is kept; a write of zero bytes has none, so it counts
            // as EIO.
            if (!error_) error_ = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
        position_ += written;
        // A seek back never shrinks end_: write 1000 bytes, seek to 0 and write 40, and position_
        // is 40 while end_ stays 1000.
        end_ = std::max(end_, position_);
        // Each chunk is handed to the writeback as soon as it is written, so the final sync waits
        // only for the tail.
        if (writeback_) writeback_->wrote(fd_, static_cast<size_t>(written));
    }
    return true;
}

int64_t FileWriters::seekTo(int64_t offset, int whence) {
    if (!seekable_) {
        errno = ESPIPE;
        return -1;
    }
    // SEEK_SET offsets are the output's own and are shifted by base_; SEEK_CUR and SEEK_END
    // already mean the kernel's positions.
    if (whence == SEEK_SET) offset += base_;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) return -1;
    if (at < base_) {
        // Before where the output starts: what is there is not ours.
        ::lseek(fd_, static_cast<off_t>(base_ + position_), SEEK_SET);
        errno = EINVAL;
        return -1;
    }
    position_ = at - base_;
    return position_;
}

ssize_t FileWriters::writeStream(void* self, const char* data, size_t size) {
    auto* writers = static_cast<FileWriters*>(self);
    // A cookie write reports either the whole size or -1, and stdio then marks the stream as
    // failed.
    return writers->writeAll(reinterpret_cast<const unsigned char*>(data), size) ? static_cast<ssize_t>(size) : -1;
}

int FileWriters::seekStream(void* self, off64_t* offset, int whence) {
    const int64_t at = static_cast<FileWriters*>(self)->seekTo(*offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int FileWriters::writePacket(void* self, unsigned char* data, int size) {
    auto* writers = static_cast<FileWriters*>(self);
    // FFmpeg expects a negative AVERROR, so the errno kept by writeAll is converted.
    if (!writers->writeAll(data, static_cast<size_t>(size))) return AVERROR(writers->error_);
    return size;
}

int64_t FileWriters::seekPacket(void* self, int64_t offset, int whence) {
    auto* writers = static_cast<FileWriters*>(self);
    // AVSEEK_SIZE asks for the output's size, not a seek: a 5000-byte file attached at 100 reports
    // 4900.
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        if (!writers->seekable_ || fstat(writers->fd_, &st) != 0 || !S_ISREG(st.st_mode)) return AVERROR(ENOSYS);
        return std::max<int64_t>(st.st_size - writers->base_, 0);
    }
    // AVSEEK_FORCE is only a hint to FFmpeg and is stripped before lseek sees the whence.
    const int64_t at = writers->seekTo(offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

std::FILE* FileWriters::stream() {
    // Once one wrapper exists, the other call returns null; before attach, both return null.
    if (stream_ || avio_ || fd_ < 0) return stream_;
    const cookie_io_functions_t functions = {nullptr, writeStream,
                                             seekStream, nullptr};
    stream_ = fopencookie(this, "w", functions);
    // Full buffering of kWriteBlock bytes makes stdio write in the same 256 KiB blocks as the
    // AVIOContext.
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
    avio_->seekable = seekable_ ? AVIO_SEEKABLE_NORMAL : 0;
    return avio_;
}

int FileWriters::close() {
    if (avio_) {
        avio_flush(avio_);
        // The context's error is a negative AVERROR; AVUNERROR turns it back into an errno.
        if (avio_->error < 0 && !error_) error_ = AVUNERROR(avio_->error);
        // The context does not own its buffer, so the buffer is freed on its own.
        av_freep(&avio_->buffer);
        avio_context_free(&avio_);
    }
    if (stream_) {
        // fclose flushes the last block; a failure without an errno is reported as EIO.
        if (std::fclose(stream_) != 0 && !error_) error_ = errno ? errno : EIO;
        stream_ = nullptr;
    }
    // A header written last leaves the descriptor short of the end; what the
    // program's own caller writes next goes after the output.
    if (seekable_ && position_ != end_) {
        ::lseek(fd_, static_cast<off_t>(base_ + end_), SEEK_SET);
        position_ = end_;
    }
    if (writeback_) {
        // The writeback's own sync error is kept for diskError(), since the kernel reports it only
        // once.
        diskError_ = writeback_->finish();
        writeback_.reset();
    }
    return error_;
}

/*
 * Wraps an OutputFile's stdio stream. create takes the stream, write and writeAt check the byte
 * count, and close leaves the closing to the OutputFile and logs why it failed.
 */
#include "engine/output/RawFile.h"

#include "platform/DottedReport.h"
#include "platform/Reporter.h"
#include "platform/files/OutputFile.h"

bool RawFile::create(OutputFile* file) {
    // A null file and a file with no stream both fail and leave file_ unset, so close then returns
    // true.
    stream_ = file ? file->stream() : nullptr;
    if (!stream_) {
        reportDotted("Create audio file error");
        return false;
    }
    file_ = file;
    return true;
}

bool RawFile::write(const void* data, size_t count) {
    return stream_ && std::fwrite(data, 1, count, stream_) == count;
}

bool RawFile::writeAt(uint64_t offset, const void* data, size_t count) {
    // Seeks back before writing, which is how OutWavs puts the final header at offset 0.
    return stream_ && fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) == 0 && write(data, count);
}

bool RawFile::close() {
    // A second close, or one after a failed create, does nothing and returns true.
    if (!file_) return true;
    stream_ = nullptr;
    const bool closed = file_->close();
    // The box says what failed; the log says why, as the system said it.
    if (!closed) reportLine("%s\n", file_->failure().c_str());
    file_ = nullptr;
    return closed;
}

void reportWriteFailure() { reportDotted("Write audio file error"); }

#include "engine/output/RawFile.h"

#include "platform/DottedReport.h"

RawFile::~RawFile() {
    if (file_) std::fclose(file_);
}

bool RawFile::create(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wbe");
    if (!file_) {
        reportDotted("Create audio file error");
        return false;
    }
    return true;
}

bool RawFile::write(const void* data, size_t count) {
    return file_ && std::fwrite(data, 1, count, file_) == count;
}

bool RawFile::writeAt(uint64_t offset, const void* data, size_t count) {
    return file_ && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0 && write(data, count);
}

bool RawFile::close() {
    if (!file_) return true;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed;
}

void reportWriteFailure() { reportDotted("Write audio file error"); }

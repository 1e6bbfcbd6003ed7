/*
 * Keeps every live LoggedErrors in one list under a mutex; each error message logged for a context
 * adds one to every counter watching that context.
 */
#include "platform/LoggedErrors.h"

#include <algorithm>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::mutex watchedLock;
std::vector<LoggedErrors*> watched;

}  // namespace

LoggedErrors::LoggedErrors(const void* context) : context_(context) {
    std::lock_guard<std::mutex> lock(watchedLock);
    watched.push_back(this);
}

LoggedErrors::~LoggedErrors() {
    std::lock_guard<std::mutex> lock(watchedLock);
    watched.erase(std::remove(watched.begin(), watched.end(), this), watched.end());
}

void noteLoggedMessage(const void* context, int level) {
    // Lower levels are more severe, so errors, fatals and panics are counted; messages with no
    // context never are.
    if (!context || level > AV_LOG_ERROR) return;
    std::lock_guard<std::mutex> lock(watchedLock);
    for (LoggedErrors* w : watched)
        if (w->context_ == context) ++w->count_;
}

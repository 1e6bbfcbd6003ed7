/*
 * Runs a periodic multimedia timer: start() kills any running one before arming a new one, and the
 * static tick turns the timer's user word back into the object to call its stored callback.
 */
#include "platform/win32/MmTimer.h"

#include <mmsystem.h>

bool MmTimer::start(UINT periodMs, Callback callback, void* user) {
    kill();
    callback_ = callback;
    user_ = user;
    id_ = timeSetEvent(periodMs, 1, tick, reinterpret_cast<DWORD_PTR>(this),
                       TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    return id_ != 0;
}

void MmTimer::kill() {
    if (id_ != 0) {
        timeKillEvent(id_);
        id_ = 0;
    }
}

void CALLBACK MmTimer::tick(UINT, UINT, DWORD_PTR self, DWORD_PTR, DWORD_PTR) {
    auto* timer = reinterpret_cast<MmTimer*>(self);
    timer->callback_(timer->user_);
}

/*
 * Links are followed by stat; a missing or unreadable path counts as none.
 */
#include "platform/FileKind.h"

#include <sys/stat.h>

bool isDeviceOrPipe(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 &&
           (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

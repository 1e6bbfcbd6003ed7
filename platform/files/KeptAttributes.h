#pragma once
// What a replaced file keeps beyond its mode and owner: its access ACL
// (an entry that shuts a user out stays) and the extended attributes of
// the user and security namespaces.
#include <sys/stat.h>

#include <string>

// Copies them from the file name in folder, as long as it is still the
// file checked (the one the run looked at), onto the file fd. Returns what could not be kept, for the log ("" when everything was):
// attribute names with the reasons.
std::string copyKeptAttributes(int folder, const std::string& name, const struct stat& checked, int fd);

#pragma once
// Scratch files that have no name: no other process can open, replace or
// link one, and it goes with the last descriptor on it, however the process
// ends (a kill included).
#include <string>

// A new nameless file for reading and writing in folder or, where folder
// is empty or its file system cannot hold a file without a name, in the
// system's temporary folder. The descriptor, or -1 with errno set;
// madeIn, where given, is set to the folder used (tried last, on failure).
int createScratchFile(const std::string& folder, std::string* madeIn = nullptr);

#pragma once
// What the encode jobs share: the row paths checked and opened, the output
// opened, each failure shown as the page's box, and the output put in place.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/encode/ChannelRowsPage.h"
#include "platform/files/OutputSet.h"

// The paths of the rows, as Unix paths, in row order: every row when lfe is
// set, else the rows that are not empty; shown gets them as the rows show
// them, to name them in the run's lines. False after "输入文件有误！".
bool collectRowPaths(const ChannelRowsPage& page, std::vector<std::string>& paths,
                     std::vector<std::string>& shown);
// The texts as the C strings a reader takes for names.
std::vector<const char*> namesOf(const std::vector<std::string>& texts);
// Opens the first count paths into streams for reading, regular files only
// (a FIFO or device would block the page); the streams opened stay there for
// the caller to close. False after "无法打开文件！".
bool openRowStreams(const ChannelRowsPage& page, const std::vector<std::string>& paths, int count, FILE** streams);
// Opens the output named by the edit for writing, as the one file of output
// (whose stream it is to close), put in place when the run ends; null after
// "无法打开输出文件！", also when it names one of the inputs, a folder, a
// socket or a FIFO that no program reads.
FILE* openOutputFile(const ChannelRowsPage& page, HWND outputEdit, const std::vector<std::string>& inputs,
                     OutputSet* output);
void closeStreams(FILE** streams, int count);
// Puts a job's one output in place; false after the log's "Write audio file
// error: " and the reason, naming the output as the page shows it.
bool commitJobOutput(OutputSet& output);
// The row files changed since they were checked and the reader refused them:
// "输入文件有误！" and the reader's reason, where it gave one.
void inputsRefusedBox(const ChannelRowsPage& page, const std::string& why);

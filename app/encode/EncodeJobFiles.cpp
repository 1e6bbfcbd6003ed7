/*
 * Carries out the file steps of the DTS and TrueHD jobs; each step shows its own error box on the
 * page before it returns false or null. collectRowPaths turns each row edit into a Unix path, and
 * also keeps the text as the row shows it. openRowStreams opens those paths in row order.
 * openOutputFile opens the output through an OutputSet, but only if the path names none of the
 * inputs. After the run, commitJobOutput puts that output in place.
 */
#include "app/encode/EncodeJobFiles.h"

#include <shlwapi.h>

#include "platform/RegularFile.h"
#include "platform/Reporter.h"
#include "platform/SameFile.h"
#include "platform/Utf.h"
#include "platform/win32/UnixPath.h"
#include "platform/win32/WideText.h"
#include "app/shell/ControlText.h"
#include "app/shell/PageBox.h"

namespace {

// Every failure box below goes through here, owned by the page window, with the same title and the
// hand icon.
void errorBox(const ChannelRowsPage& page, const WCHAR* text) {
    pageBox(page.pageWindow, text, L"错误！", MB_ICONHAND);
}

}  // namespace

bool collectRowPaths(const ChannelRowsPage& page, std::vector<std::string>& paths,
                     std::vector<std::string>& shown) {
    paths.clear();
    shown.clear();
    for (const ChannelRow& row : page.rows) {
        // Whole: a cut path would name another file.
        const std::u16string whole = windowText(row.pathEdit);
        const WCHAR* text = wide(whole);
        // With no LFE, an empty row is skipped, so fewer paths than rows come back; with LFE set,
        // an empty row is refused by the check below.
        if (!page.lfe && !text[0]) continue;
        // unixPath runs only on a non-empty text; a conversion that gives an empty path counts as
        // a bad input, as does a file that does not exist.
        const std::string path = text[0] ? unixPath(text) : std::string();
        if (!text[0] || !PathFileExistsW(text) || path.empty()) {
            errorBox(page, L"输入文件有误！");
            return false;
        }
        paths.push_back(path);
        shown.push_back(utf16ToUtf8(whole));
    }
    return true;
}

// The pointers point into texts, so they last only as long as texts is alive and left unchanged.
std::vector<const char*> namesOf(const std::vector<std::string>& texts) {
    std::vector<const char*> names;
    for (const std::string& text : texts) names.push_back(text.c_str());
    return names;
}

bool openRowStreams(const ChannelRowsPage& page, const std::vector<std::string>& paths, int count, FILE** streams) {
    for (int i = 0; i < count; ++i) {
        // When count is larger than the number of paths collected, the extra slot gets null and
        // fails with the box. For example, 5 paths with count 6 leaves slot 5 null. Streams
        // already opened stay open for closeStreams.
        streams[i] = i < static_cast<int>(paths.size()) ? openRegularStream(paths[static_cast<size_t>(i)])
                                                         : nullptr;
        if (!streams[i]) {
            errorBox(page, L"无法打开文件！");
            return false;
        }
    }
    return true;
}

FILE* openOutputFile(const ChannelRowsPage& page, HWND outputEdit, const std::vector<std::string>& inputs,
                     OutputSet* output) {
    const std::u16string text = windowText(outputEdit);
    const std::string path = text.empty() ? std::string() : unixPath(wide(text));
    std::string why;  // what the output said, naming the file as the page does
    // An empty edit gives an empty path and is refused; so is any path that isOneOfFiles matches
    // among the inputs, so no input is opened for writing.
    bool usable = !path.empty() && !isOneOfFiles(path, inputs);
    // why is filled only when the open itself fails; for an empty path or an input path it stays
    // empty.
    if (usable && !output->open({path})) {
        why = withWindowsPaths(output->failure(), {path});
        usable = false;
    }
    FILE* file = usable ? (*output)[0].stream() : nullptr;
    if (!file) errorBox(page, wide(withReason(u"无法打开输出文件！", why)));
    return file;
}

void inputsRefusedBox(const ChannelRowsPage& page, const std::string& why) {
    errorBox(page, wide(withReason(u"输入文件有误！", why)));
}

// Each closed stream is set to null, so calling this again on the same array closes nothing twice.
void closeStreams(FILE** streams, int count) {
    for (int i = 0; i < count; ++i)
        if (streams[i]) {
            std::fclose(streams[i]);
            streams[i] = nullptr;
        }
}

bool commitJobOutput(OutputSet& output) {
    // Named before the commit, which empties the set.
    const std::string written = output[0].target().shown();
    if (output.commit()) return true;
    // The failure goes to the log through reportFailure, not to a box, naming the output by the
    // text captured before the commit.
    reportFailure("Write audio file error: " + withWindowsPaths(output.failure(), {written}));
    return false;
}

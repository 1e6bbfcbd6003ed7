// Files the program opens to read, and the names it gives FFmpeg.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/FfmpegPath.h"
#include "platform/RegularFile.h"
#include "support/TestFiles.h"

namespace {

TEST(RegularFile, OnlyRegularFilesAreOpenedAndNothingWaits) {
    TempDir dir;
    writeFile(dir.file("plain"), {4, 5});
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);  // no writer: a blocking open would wait forever
    // A link to a character device: since it is refused, the check looks at what the link leads
    // to, not at the link itself.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
    for (const std::string& path : {dir.file("pipe"), dir.file("zero"), dir.path(), dir.file("missing")})
        EXPECT_EQ(openRegularStream(path), nullptr) << path;
    std::FILE* plain = openRegularStream(dir.file("plain"));
    ASSERT_NE(plain, nullptr);
    unsigned char bytes[3] = {};
    // The test asks for three bytes from a two-byte file, so getting exactly 2, with 5 second,
    // shows the stream reads the whole file from its start.
    EXPECT_EQ(std::fread(bytes, 1, 3, plain), 2u);
    EXPECT_EQ(bytes[1], 5);
    std::fclose(plain);
}

TEST(FfmpegPath, EveryNameIsAFileOnAnAbsolutePath) {
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(ffmpegFileUrl("/a/b.wav"), "file:/a/b.wav");
    // A relative name is joined to the current folder even when it starts with "file:" or looks
    // like a URL, so FFmpeg always gets a "file:" URL on an absolute path.
    EXPECT_EQ(ffmpegFileUrl("file:x.wav"), "file:" + here + "/file:x.wav");
    EXPECT_EQ(ffmpegFileUrl("http://x"), "file:" + here + "/http://x");
}

}  // namespace

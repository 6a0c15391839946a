// The program's text files: read whole, written whole or not at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/OutputFile.h"
#include "app/TextFiles.h"

namespace vl::host {
namespace {

// Round-trips text through WriteText and ReadText in a temporary folder, new for each test, and
// checks the error type and message when the target is a folder or the path does not exist.
class TextFilesTest : public testing::Test {
protected:
    std::string PathOf(const char* name) const { return QDir(folder_.path()).filePath(name).toStdString(); }
    QTemporaryDir folder_;
};

TEST_F(TextFilesTest, WrittenTextReadsBackWholeWithItsLastLineEnded) {
    // The array's size counts its terminator, hence the minus one. Building the string from the
    // pointer alone would stop at the zero byte inside the text and lose what follows it.
    static constexpr char kZeroByteText[] = "line one\tfield\nline two\0with a zero byte";
    const std::string zeroByteText(kZeroByteText, sizeof kZeroByteText - 1);
    const struct {
        const char* name;
        std::string text;
        std::string written;
    } kCases[] = {
        {"last line open", zeroByteText, zeroByteText + '\n'},
        {"last line ended", "one\ntwo\n", "one\ntwo\n"},
        {"no text", "", ""},
    };
    for (const auto& c : kCases) {
        // All cases write the same file, so a shorter text must replace the longer one before it:
        // after the eight bytes of "one\ntwo\n", the empty text has to read back as nothing.
        WriteText(PathOf("result.txt"), c.text);
        EXPECT_EQ(ReadText("result", PathOf("result.txt")), c.written) << c.name;
    }
}

TEST_F(TextFilesTest, WriteOntoAFolderFailsNamingItAndLeavesItAlone) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("taken"));
    WriteText(PathOf("taken/inside.txt"), "kept");
    try {
        WriteText(PathOf("taken"), "new");
        ADD_FAILURE() << "no error";
    } catch (const OutputError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write result '" + PathOf("taken") + "': it is a folder");
    }
    EXPECT_EQ(ReadText("result", PathOf("taken/inside.txt")), "kept\n");
}

TEST_F(TextFilesTest, MissingFileIsNamedWithWhatItWasFor) {
    try {
        ReadText("piece list", PathOf("absent.txt"));
        ADD_FAILURE() << "no error";
    } catch (const TextFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read piece list '" + PathOf("absent.txt") + "': no such file");
    }
    // A missing parent folder is an error too; writing does not create it.
    EXPECT_THROW(WriteText(PathOf("no-folder/result.txt"), "x"), OutputError);
}

}  // namespace
}  // namespace vl::host

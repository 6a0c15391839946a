/*
 * These tests fix the text forms in which photo paths and sizes are passed on. PercentEncode makes
 * a path fit for a tab-separated key=value line, BuildPieceList writes one such line per photo,
 * and ReadPieceListEntries takes the lines apart again into names and sizes. FileNameOf and
 * FolderOf split a path at its last separator.
 */
#include <gtest/gtest.h>

#include "app/HostScript.h"

namespace vl::host {
namespace {

TEST(HostScriptTest, PercentEncodingLeavesNoSeparatorOrNonAscii) {
    // Tab, line feed and equals sign have to be escaped because they delimit the fields of a piece
    // list, and the percent sign because it starts an escape. Encoding goes byte by byte, so the
    // two UTF-8 bytes of an accented letter become two escapes.
    static const struct {
        const char* bytes;
        const char* encoded;
    } kCases[] = {
        {"/home/ann/pano/1.jpg", "/home/ann/pano/1.jpg"},
        {"/tmp/my photo.jpg", "/tmp/my%20photo.jpg"},
        {"C:\\Photos\\a.jpg", "C%3A%5CPhotos%5Ca.jpg"},
        {"/tmp/caf\xC3\xA9.png", "/tmp/caf%C3%A9.png"},
        {"/tmp/100%.tif", "/tmp/100%25.tif"},
        {"a\tb\nc=d", "a%09b%0Ac%3Dd"},
        {"-._~", "-._~"},
    };
    for (const auto& c : kCases) EXPECT_EQ(PercentEncode(c.bytes), c.encoded) << c.bytes;
}

TEST(HostScriptTest, FileNameAndFolder) {
    // A backslash separates names just as a slash does. The root keeps its slash as a folder,
    // while a bare name has an empty folder.
    static const struct {
        const char* path;
        const char* name;
        const char* folder;
    } kCases[] = {
        {"/tmp/pano/1.jpg", "1.jpg", "/tmp/pano"},
        {"/1.jpg", "1.jpg", "/"},
        {"/tmp/odd\\name.jpg", "name.jpg", "/tmp"},
        {"plain.jpg", "plain.jpg", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
}

TEST(HostScriptTest, PieceListHasOneLinePerPhotoWithoutFinalLineFeed) {
    const std::vector<PiecePhoto> photos = {{400, 300, 1, "/p/a b.jpg"}, {640, 480, 2, "/p/c.jpg"}};
    EXPECT_EQ(BuildPieceList(photos),
              "fWidth=400\tfHeight=300\tfDepth=8\tfLayerID=1\tfConnectedTo=-1\tfFullName=/p/a%20b.jpg\t\n"
              "fWidth=640\tfHeight=480\tfDepth=8\tfLayerID=2\tfConnectedTo=-1\tfFullName=/p/c.jpg\t");
    EXPECT_EQ(BuildPieceList({}), "");
}

std::vector<std::string> Names(std::string_view pieceList) {
    std::vector<std::string> names;
    for (const PieceListEntry& entry : ReadPieceListEntries(pieceList)) names.push_back(entry.name);
    return names;
}

TEST(PieceListEntries, NameTheDecodedFileNameOfEachLine) {
    // Decoding comes before the folder is cut off: C:%5Cx%5Cc.jpg becomes C:\x\c.jpg, then c.jpg.
    // A line without a name still yields an entry, with an empty name, but the final line feed
    // starts no further line.
    EXPECT_EQ(Names("fWidth=4\tfFullName=/p/a%20b.jpg\t\nfFullName=C:%5Cx%5Cc.jpg\nfWidth=1\n"),
              (std::vector<std::string>{"a b.jpg", "c.jpg", ""}));
    EXPECT_EQ(Names("fFullName=50%25.jpg"), (std::vector<std::string>{"50%.jpg"}));
    // fName stands in for an absent or empty fFullName, as the plug-in reads it.
    EXPECT_EQ(Names("fWidth=4\tfName=a.jpg\t\nfFullName=\tfName=/p/b.jpg\nfFullName=/p/c.jpg\tfName=x.jpg"),
              (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(ReadPieceListEntries("").empty());
}

TEST(PieceListEntries, ReadTheSizesAsThePlugInDoes) {
    const auto entries =
        ReadPieceListEntries("fWidth=400\tfHeight= 300\t\nfWidth=\tfHeight=x\nfWidth=+12\tfFullName=a.jpg");
    // Stops the test here on a wrong count, as the checks below index the entries.
    ASSERT_EQ(entries.size(), 3u);
    // Leading blanks and a plus sign are accepted, as in " 300" and "+12".
    EXPECT_EQ(entries[0].width, 400);
    EXPECT_EQ(entries[0].height, 300);
    EXPECT_EQ(entries[1].width, std::nullopt);  // empty: absent
    EXPECT_EQ(entries[1].height, 0);            // no number: 0
    EXPECT_EQ(entries[2].width, 12);
    EXPECT_EQ(entries[2].height, std::nullopt);
}

}  // namespace
}  // namespace vl::host

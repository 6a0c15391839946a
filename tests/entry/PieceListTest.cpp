// The piece list of the host script and the result text going back to it.
#include <gtest/gtest.h>

#include <string>

#include "VLTypes.h"
#include "entry/PieceListText.h"
#include "model/MXPiece.h"
#include "ui/RunCanvases.h"

namespace vl {
namespace {

using piece_list::BuildResultText;
using piece_list::CountLines;
using piece_list::DecodeValue;
using piece_list::ParseLine;
using piece_list::ParseText;
using vl::ChooseReduction;

// Checks both directions of the host's tab-separated text: lines are counted, split into key=value
// fields and decoded into MXPiece records, and records are written back as result lines. ParseText
// handles a whole list and returns an array the caller must release with delete[], while the Parse
// helper runs ParseLine on one fresh record. The tests fix how bad input is treated: numbers and
// corners fall back to limits or zero, broken UTF-8 becomes U+FFFD, and only an over-long name is
// refused with an error. The small helpers here copy host strings into standard ones for
// comparison.
std::u16string FullName(const MXPiece& record) {
    return record.fullName;
}
// Copies character by character because HostString is a type of its own; the overload below does
// the same for UTF-16.
std::string Str(const HostString& s) {
    return {s.begin(), s.end()};
}
std::u16string Str(const HostU16String& s) {
    return {s.begin(), s.end()};
}

// Starts from a new record, so a field whose key is absent shows its default and nothing carries
// over between calls.
MXPiece Parse(const char* line) {
    MXPiece record;
    ParseLine(line, record);
    return record;
}

// A line feed ends a line and does not open another: "a\n" is one line, "\n\n" is two, and a last
// line without a line feed still counts.
TEST(PieceList, CountsLinesLikeTheHost) {
    static const struct {
        const char* text;
        int32_t lines;
    } kCases[] = {
        {"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb\nc\n", 3}, {"a\n\nb", 3}, {"\n", 1}, {"\n\n", 2}, {"a\nb", 2},
    };
    for (const auto& c : kCases) EXPECT_EQ(CountLines(c.text), c.lines) << '"' << c.text << '"';
}

TEST(PieceList, EmptyMiddleLineGivesADefaultRecord) {
    int32_t count = 0;
    // The count comes back through the reference. The blank line must keep its place as record 1,
    // or later records would shift against the host's list.
    MXPiece* records = ParseText("fWidth=10\tfDepth=8\t\n\nfWidth=30\t", count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(records[0].width, 10);
    EXPECT_EQ(records[0].depth, 8);
    EXPECT_EQ(records[1].width, 0);
    EXPECT_EQ(records[1].depth, 0);
    EXPECT_EQ(records[1].connectedTo, -1);
    EXPECT_EQ(records[2].width, 30);
    delete[] records;
}

TEST(PieceList, AbsentAndEmptyKeysTakeTheirAbsentValues) {
    const MXPiece none = Parse("fOther=1\t");
    EXPECT_EQ(none.connectedTo, -1);
    EXPECT_EQ(none.depth, 0);
    EXPECT_EQ(none.aspectRatio, 0.0);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(FullName(none), u"");

    // A key with nothing after it reads like a missing one, so an empty fConnectedTo gives -1 and
    // not 0. The last field ends at the line feed instead of a TAB.
    const MXPiece empty = Parse("fConnectedTo=\tfWidth=\tfAspectRatio=\n");
    EXPECT_EQ(empty.connectedTo, -1);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.aspectRatio, 0.0);
}

TEST(PieceList, ReadsEveryField) {
    const MXPiece r = Parse(
        "fWidth=3000\tfHeight=2000\tfDepth=8\tfLayerID=17\tfConnectedTo=4\tfAspectRatio=1.5\t"
        "fExposure=0.004\tfAperture=5.6\tfISOValue=200\tfCameraID=Cam 1\tfName=a.jpg\t"
        "fCorners= 1.5 2 3 4 5 6 7 8\t\n");
    EXPECT_EQ(r.width, 3000);
    EXPECT_EQ(r.height, 2000);
    EXPECT_EQ(r.depth, 8);
    EXPECT_EQ(r.layerID, 17);
    EXPECT_EQ(r.connectedTo, 4);
    EXPECT_DOUBLE_EQ(r.aspectRatio, 1.5);
    EXPECT_DOUBLE_EQ(r.exposure, 0.004);
    EXPECT_DOUBLE_EQ(r.aperture, 5.6);
    EXPECT_DOUBLE_EQ(r.isoValue, 200);
    EXPECT_STREQ(r.cameraID, "Cam 1");
    EXPECT_EQ(FullName(r), u"a.jpg");
    EXPECT_EQ(r.corners[0], (DoublePoint{1.5, 2}));
    EXPECT_EQ(r.corners[3], (DoublePoint{7, 8}));
}

// Digits count up to the first character that does not fit. Integers out of range stop at the
// 32-bit limit, while a ratio that overflows or is not a number becomes 0, so no infinity or NaN
// gets into a record.
TEST(PieceList, MalformedNumbersReadUpToTheirEnd) {
    static const struct {
        const char* line;
        int32_t width;
        double ratio;
    } kCases[] = {
        {"fWidth=12px\tfAspectRatio=1.5x\t", 12, 1.5},
        {"fWidth=x\tfAspectRatio=.\t", 0, 0.0},
        {"fWidth=99999999999\tfAspectRatio=1e999\t", 2147483647, 0.0},
        {"fWidth=-5\tfAspectRatio=nan\t", -5, 0.0},
    };
    for (const auto& c : kCases) {
        const MXPiece r = Parse(c.line);
        EXPECT_EQ(r.width, c.width) << c.line;
        EXPECT_EQ(r.aspectRatio, c.ratio) << c.line;
    }
}

TEST(PieceList, KeysAreNotTakenFromTheNextLine) {
    // The first line's last field has no TAB: the lookup stops at its end.
    int32_t count = 0;
    MXPiece* records = ParseText("fName=a\nfWidth=5\tfConnectedTo=2\t", count);
    ASSERT_EQ(count, 2);
    // Zero here shows that the search for fWidth did not run on into the second line, where it
    // would have found 5.
    EXPECT_EQ(records[0].width, 0);
    EXPECT_EQ(records[0].connectedTo, -1);
    EXPECT_EQ(FullName(records[0]), u"a");
    EXPECT_EQ(records[1].width, 5);
    delete[] records;
}

TEST(PieceList, FullNameIsPercentDecodedAndNamedByItsLastComponent) {
    // fFullName wins over fName when both are present. Name() cuts at a backslash here and at a
    // slash in the next case, where the escapes also use lower-case hex digits.
    const MXPiece r = Parse("fFullName=C%3A%5Cpics%5Cmy%20a.jpg\tfName=other.jpg\t");
    EXPECT_EQ(FullName(r), u"C:\\pics\\my a.jpg");
    EXPECT_EQ(Str(r.Name()), "my a.jpg");
    EXPECT_EQ(Str(Parse("fName=%2fhome%2Fu%2fb.png\t").Name()), "b.png");
    EXPECT_EQ(Str(Parse("fName=plain.png\t").Name()), "plain.png");
    EXPECT_EQ(Str(Parse("fWidth=1\t").Name()), "");
}

// One malformed sequence gives one U+FFFD, however many bytes it has, and decoding resumes at the
// first byte that is not part of it. F4 90 80 80 would be 0x110000, one past the last code point.
TEST(PieceList, DecodesUtf8IntoUtf16) {
    static const struct {
        const char* value;
        std::u16string decoded;
    } kCases[] = {
        {"caf%C3%A9", u"caf\u00E9"},
        {"%E2%82%AC", u"\u20AC"},
        {"%F0%9F%98%80", u"\U0001F600"},  // surrogate pair
        {"%F4%90%80%80", u"\uFFFD"},      // above U+10FFFF
        {"%F8%88%80%80%80", u"\uFFFD"},   // five bytes, too large
        {"%C0%AF", u"\uFFFD"},            // overlong "/"
        {"%ED%A0%80", u"\uFFFD"},         // a surrogate as UTF-8
        {"a%80b", u"a\uFFFDb"},           // stray continuation
        {"%C3", u"\uFFFD"},               // cut sequence
        {"%C3x", u"\uFFFDx"},             // broken sequence resumes
        {"%FF", u"\uFFFD"},
        {"100%", u"100%"},  // broken escapes stand
        {"%G1%4", u"%G1%4"},
        {"a%2", u"a%2"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Str(DecodeValue(c.value)), c.decoded) << c.value;
    EXPECT_EQ(Str(DecodeValue("ab\tcd")), u"ab");
    const char text[] = "abcdef";
    // With an explicit end, decoding stops there even though the text goes on without a TAB or
    // terminator.
    EXPECT_EQ(Str(DecodeValue(text, text + 3)), u"abc");
}

TEST(PieceList, CornersMissingFromTheTextAreZero) {
    const MXPiece r = Parse("fCorners= 1 2  3 4 5\tfWidth=9\t");
    EXPECT_EQ(r.corners[0], (DoublePoint{1, 2}));
    EXPECT_EQ(r.corners[1], (DoublePoint{3, 4}));
    EXPECT_EQ(r.corners[2], (DoublePoint{5, 0}));
    EXPECT_EQ(r.corners[3], (DoublePoint{0, 0}));
    EXPECT_EQ(r.width, 9);
    // An unreadable entry takes its place as 0 and does not shift the rest: 1, x, 3 read as 1, 0,
    // 3. The line feed ends the value, so 7 and 8 are not used.
    const MXPiece junk = Parse("fCorners= 1 x 3\n7 8");
    EXPECT_EQ(junk.corners[0], (DoublePoint{1, 0}));
    EXPECT_EQ(junk.corners[1], (DoublePoint{3, 0}));
    EXPECT_EQ(junk.corners[2], (DoublePoint{0, 0}));
}

TEST(PieceList, CameraIdIsCutAt299Bytes) {
    const std::string line = "fCameraID=" + std::string(400, 'c') + "\t";
    const MXPiece r = Parse(line.c_str());
    EXPECT_EQ(std::string(r.cameraID), std::string(299, 'c'));
}

// The longest accepted name has 299 characters. Names join records to pieces, so a shortened one
// could match no piece or the wrong one; the camera ID above is merely cut.
TEST(PieceList, FullNameTooLongIsRefusedNotCut) {
    const std::string fits = "fName=" + std::string(299, 'n') + "\t";
    EXPECT_EQ(Str(Parse(fits.c_str()).Name()), std::string(299, 'n'));
    const std::string tooLong = "fName=" + std::string(300, 'n') + "\t";
    int32_t count = 0;
    try {
        ParseText(tooLong.c_str(), count);
        // FAIL returns from the test, so it belongs directly after the call that must throw.
        FAIL() << "an over-long name was accepted";
    } catch (const THostError& error) {
        EXPECT_EQ(error.Code(), vlParamErr);
    }
}

TEST(PieceList, HostileListEndsCleanly) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        // Five kinds of damaged or odd line take turns, so each follows another and a value
        // running past its line feed would disturb its neighbour. Lines with i % 5 == 4 are well
        // formed, among them the last, 9999.
        switch (i % 5) {
            case 0:
                text += "fName=%%%zz%\tfWidth=-99999999999999\tfCorners= inf nan 1e400 -1e400";
                break;
            case 1:
                text += "fFullName=%FE%FF%C0%80%ED%BF%BF\tfCameraID=" + std::string(5000, 'x');
                break;
            case 2:
                text += "fWidth=";
                break;
            case 3:
                text += "=\t\t\t==\tfCorners=";
                break;
            default:
                text += "fName=" + std::to_string(i) + ".jpg\tfHeight=" + std::to_string(i);
                break;
        }
        text += '\n';
    }
    int32_t count = 0;
    MXPiece* records = ParseText(text.c_str(), count);
    ASSERT_EQ(count, 10000);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would have
    // a wider type.
    EXPECT_EQ(records[0].width, -2147483647 - 1);
    EXPECT_EQ(records[0].corners[0], (DoublePoint{0, 0}));
    // Four replacements for seven bytes: FE and FF stand alone, C0 80 is one overlong sequence and
    // ED BF BF one encoded surrogate.
    EXPECT_EQ(FullName(records[1]), u"\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(Str(records[9999].Name()), "9999.jpg");
    EXPECT_EQ(records[9999].height, 9999);
    delete[] records;
}

// The side is halved until it is at most 1024, but never more than levels - 1 times. 5000 goes to
// 2500, 1250 and 625, giving 3; with three levels it stops at 2.
TEST(PieceList, ReductionHalvesUntilTheLargestSideFits) {
    static const struct {
        int32_t largest, levels, reduction;
    } kCases[] = {
        {1024, 8, 0}, {1025, 8, 1}, {2048, 8, 1}, {2050, 8, 2}, {5000, 8, 3}, {5000, 3, 2}, {5000, 1, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ChooseReduction(c.largest, c.levels), c.reduction) << c.largest << " with " << c.levels;
}

TEST(PieceList, ResultTextHasTheHostsLayout) {
    MXPiece records[2];
    std::u16string a = u"C:\\p\\a.jpg";
    std::copy(a.begin(), a.end(), records[0].fullName);
    records[0].used = true;
    records[0].corners[0] = {80, 160};
    records[0].corners[1] = {1234.5678, -2};
    // Three decimals, rounded, with a minimum width of six after the separating space. 1e6 is
    // wider and simply takes more room, and 0.0005 rounds up to 0.001. TAB and line feed stand
    // between records, not after the last.
    records[0].corners[2] = {1e6, 0.0005};
    std::u16string b = u"b.jpg";
    std::copy(b.begin(), b.end(), records[1].fullName);
    EXPECT_EQ(std::string(BuildResultText(records, 2).c_str()),
              "fName=a.jpg\tfUsed=true\tfCorners= 80.000 160.000 1234.568 -2.000 1000000.000  0.001"
              "  0.000  0.000\t\n"
              "fName=b.jpg\tfUsed=false\tfCorners=  0.000  0.000  0.000  0.000  0.000  0.000  0.000  0.000");
    EXPECT_EQ(std::string(BuildResultText(records, 0).c_str()), "");
}

TEST(PieceList, ResultTextGrowsWithHugeValues) {
    MXPiece record;
    // Each value prints as 301 digits plus a point and three decimals, so the two together pass
    // 600 characters only if neither is cut. The start of the line is then checked to be intact.
    record.corners[0] = {1e300, -1e300};
    const HostString text = BuildResultText(&record, 1);
    EXPECT_GT(text.size(), 600u);
    EXPECT_EQ(Str(text).substr(0, 24), "fName=\tfUsed=false\tfCorn");
}

}  // namespace
}  // namespace vl

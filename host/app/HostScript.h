// What the host script hands the plug-in: the piece list (one line per
// photo), the folder path and the composition paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::host {

// Writes every byte other than ASCII letters, digits, "-", ".", "_", "~" and
// "/" as "%" and two upper-case hexadecimal digits, so that TAB, line feed,
// "%", spaces and non-ASCII bytes never reach the text's own syntax.
std::string PercentEncode(std::string_view bytes);

// The file-name part of a path: what follows its last "/" or "\". The
// plug-in names a piece the same way, so layers are named by this.
std::string FileNameOf(std::string_view path);

// One photo as the piece list describes it.
struct PiecePhoto {
    int32_t width = 0;
    int32_t height = 0;
    int32_t layerId = 0;
    std::string absolutePath;  // UTF-8
};

// The piece list: for each photo one line "fWidth=..\tfHeight=..\tfDepth=8\t
// fLayerID=..\tfConnectedTo=-1\tfFullName=<encoded path>\t"; lines are
// separated by a line feed, the last has none.
std::string BuildPieceList(const std::vector<PiecePhoto>& photos);

// What the host checks of one piece-list line against its photos.
struct PieceListEntry {
    // The file-name part of fFullName, or of fName when there is no fFullName
    // (percent-decoded); empty with neither.
    std::string name;
    // fWidth and fHeight as the plug-in reads them (a value that is no number
    // reads as 0); none when absent or empty.
    std::optional<int64_t> width;
    std::optional<int64_t> height;
};

// One entry per line, counted as the plug-in counts them: a final line feed
// adds no line.
std::vector<PieceListEntry> ReadPieceListEntries(std::string_view pieceList);

// The longest paths the plug-in holds, in the units it counts (its fields
// have room for these and a terminating zero): a photo's full path and the
// photos' folder in UTF-16 units, composition paths in UTF-8 bytes. The
// host refuses longer ones up front, naming the file and the limit.
inline constexpr int kMaxPhotoPathUnits = 299;
inline constexpr int kMaxFolderPathUnits = 451;
inline constexpr std::size_t kMaxCompositionPathBytes = 299;

// The plug-in reads every photo reduced by the same power of two: the
// smallest that brings the largest side of all to at most this many pixels.
inline constexpr int32_t kLargestReadSide = 1024;
// The shortest side a photo may have as it is read: a thumbnail of fewer
// pixels cannot be mapped into the strip.
inline constexpr int32_t kShortestReadSide = 9;

// The reduction the plug-in reads the photos with (levels: those the
// document offers).
int32_t ReadReduction(int32_t largestSide, int32_t levels);

// The host parameters of one run.
struct HostScript {
    std::string pieceList;                   // 'EmMx'
    std::string folderPath;                  // 'VLfp', percent-encoded
    std::optional<std::string> composition;  // 'VLcf', percent-encoded
    std::optional<std::string> recent;       // 'VLrf', as given
};

// The folder of a path, without the trailing "/" (the root stays "/").
std::string FolderOf(std::string_view absolutePath);

}  // namespace vl::host

// Reading and writing of composition files. The reader is a single pass
// with two states, the header and a piece block; every line counts, also
// empty and comment lines, so that errors name the physical line.
#include "model/CompositionFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/PluginGlobals.h"
#include "base/TException.h"
#include "base/TProgressIndicator.h"
#include "model/MXPiece.h"
#include "model/ScopedCLocale.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"

namespace vl {

namespace {

enum Keyword {
    kCorner,
    kEndPiece,
    kImageReduction,
    kLocation,
    kPath,
    kPiece,
    kRotate,
    kScale,
    kVisPieces,
    kVisScale,
    kWarpTo,
    kKeywordCount
};

// The reader's table; its order decides between keywords of equal prefix.
constexpr const char* kKeywords[kKeywordCount] = {"CORNER",    "ENDPIECE", "IMAGEREDUCTION", "LOCATION",
                                                  "PATH",      "PIECE",    "ROTATE",         "SCALE",
                                                  "VISPIECES", "VISSCALE", "WARPTO"};

// The temporary file of a save, in the target's folder (mkstemp's pattern).
constexpr const char* kTemporaryName = ".vistaloom-save-XXXXXX";
constexpr const char* kLoadMessage =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/LoadPieces=Loading pieces...";
constexpr int32_t kInitialProgressTotal = 100;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// Longest line, line feed excluded.
constexpr std::size_t kMaxLineLength = 1023;
constexpr int kCornerCount = 4;
// Coordinates beyond this are no placement on any canvas; refusing them keeps
// every later conversion to whole pixels defined.
constexpr double kMaxCoordinate = 1 << 24;

// Whether four corners can be a placed photo: a projective image of its
// rectangle, so strictly convex and turning as the rectangle's corners do
// (equal corners, a bow-tie or a mirror image cannot be drawn).
bool IsPlacedQuad(const DoubleQuad& q) {
    for (int k = 0; k < kCornerCount; ++k) {
        const DoublePoint& a = q[k];
        const DoublePoint& b = q[(k + 1) % kCornerCount];
        const DoublePoint& c = q[(k + 2) % kCornerCount];
        const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (!(turn > 0)) return false;
    }
    return true;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Closes the stream when the scope ends.
struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

// The reader of one file. Errors name the file and the current line.
class CompositionReader {
public:
    // The file's view scale is taken over as it stands.
    CompositionReader(TCanvas& canvas, const char* path, double imageScale)
        : canvas_(canvas), path_(path), imageScale_(imageScale) {}

    // Reads every line; a file that ends inside a piece block is refused.
    // The current piece of a block that did not end goes to the end of the
    // lightbox list whatever fails.
    void Read(FILE* file, TProgressIndicator& progress) {
        try {
            char line[kMaxLineLength + 1];
            for (bool first = true; ReadLine(file, line); first = false)
                Handle(first ? WithoutByteOrderMark(line) : line, progress);
            // A file cut off inside a block is damaged: its last piece was
            // never placed.
            if (inPiece_) Fail("Missing end of piece");
        } catch (...) {
            if (current_) canvas_.MoveToLightboxEnd(*current_);
            current_ = nullptr;
            throw;
        }
    }

    int32_t VisibleCount() const { return visibleCount_; }

private:
    [[noreturn]] void Fail(const char* reason) const { throw TParseException(path_, lineNumber_, reason); }
    // A reason about a photo the file names, told with the name and why it
    // cannot be had.
    [[noreturn]] void FailFor(const char* reason, const HostString& name) const {
        HostString text(reason);
        text += " (";
        text += name;
        text += canvas_.FindPiece(name.c_str()) ? " is placed twice)" : " is none of the photos)";
        Fail(text.c_str());
    }

    // The next line without its line feed (and a carriage return before
    // it); false at the end of the file. A last line without line feed is
    // read like the others.
    bool ReadLine(FILE* file, char (&line)[kMaxLineLength + 1]) {
        std::size_t length = 0;
        int c;
        while ((c = std::getc(file)) != EOF && c != '\n') {
            if (length == kMaxLineLength) {
                ++lineNumber_;
                Fail("Line too long");
            }
            line[length++] = static_cast<char>(c);
        }
        if (std::ferror(file)) throw TStdioException(StdioAction::Reading, path_);
        if (c == EOF && length == 0) return false;
        if (length > 0 && line[length - 1] == '\r') --length;
        line[length] = '\0';
        ++lineNumber_;
        return true;
    }

    // A UTF-8 byte-order mark, which some editors put at the start of a file.
    static const char* WithoutByteOrderMark(const char* line) {
        return std::strncmp(line, kByteOrderMark, sizeof kByteOrderMark - 1) == 0
                   ? line + sizeof kByteOrderMark - 1
                   : line;
    }

    static int FindKeyword(const char* text) {
        for (int k = 0; k < kKeywordCount; ++k) {
            const std::size_t n = std::strlen(kKeywords[k]);
            if (std::strncmp(text, kKeywords[k], n) == 0 && !IsLetter(text[n])) return k;
        }
        return -1;
    }

    void Handle(const char* line, TProgressIndicator& progress) {
        const char* p = line;
        while (IsBlank(*p)) ++p;
        if (*p == '\0' || *p == '#') return;
        const int keyword = FindKeyword(p);
        if (keyword < 0) Fail("Bad keyword");
        while (IsLetter(*p)) ++p;
        while (IsBlank(*p)) ++p;

        if (keyword == kImageReduction || keyword == kVisPieces || keyword == kVisScale)
            HandleHeader(keyword, p, progress);
        else
            HandlePieceLine(keyword, p, progress);
    }

    // A line of a PIECE ... ENDPIECE block (or one that begins or ends it).
    void HandlePieceLine(int keyword, const char* p, TProgressIndicator& progress) {
        switch (keyword) {
            case kPiece:
                if (inPiece_) Fail("Spurious Piece");
                if (cornerCount_ != 0) Fail("Spurious corner");
                inPiece_ = true;
                break;
            case kPath: {
                if (!inPiece_) Fail("Path outside of piece");
                if (current_) Fail("Piece already started");
                const HostString name = PieceName(p);
                current_ = canvas_.FindInStrip(name.c_str());
                if (!current_) FailFor("Missing piece!", name);
                break;
            }
            case kLocation: {
                if (!inPiece_) Fail("Bounds not in a piece");
                RequireCurrent();
                long x, y;
                if (!ReadInteger(p, x) || !ReadInteger(p, y)) Fail("Error reading parameters");
                current_->MoveTo({Scaled(x), Scaled(y)});
                break;
            }
            case kRotate:
                if (!inPiece_) Fail("Rotate outside of piece");
                RequireCurrent();
                current_->SetRotation(ReadValue(p, "Error reading float num"));
                break;
            case kScale: {
                if (!inPiece_) Fail("Scale outside of piece");
                RequireCurrent();
                const double scale = ReadValue(p, "Error reading float num");
                if (!(scale > 0)) Fail("Value out of range");
                current_->SetScale(scale);
                break;
            }
            case kWarpTo: {
                if (!inPiece_) Fail("Warp to outside of piece");
                RequireCurrent();
                const HostString name = PieceName(p);
                TPiece* target = canvas_.FindPiece(name.c_str());
                if (!target) target = canvas_.FindInStrip(name.c_str(), current_);
                if (!target && SameName(current_->GetName(), name.c_str())) target = current_;
                if (!target) FailFor("Warp to piece missing", name);
                current_->SetWarpTo(target);
                break;
            }
            case kCorner: {
                if (!inPiece_) Fail("Corner not in a piece");
                if (cornerCount_ == kCornerCount) Fail("Too many corners");
                double x, y;
                if (!ReadDouble(p, x) || !ReadDouble(p, y)) Fail("Error reading float point");
                corners_[cornerCount_++] = {ScaledCoordinate(x), ScaledCoordinate(y)};
                break;
            }
            case kEndPiece:
                if (!inPiece_) Fail("End piece before begin piece");
                if (!current_) Fail("No piece read");
                if (cornerCount_ != 0) {
                    if (cornerCount_ != kCornerCount) Fail("Corner missing");
                    if (!IsPlacedQuad(corners_)) Fail("Value out of range");
                    current_->SetCorners(corners_);
                }
                EndPiece(progress);
                break;
        }
    }

    // A line of the header.
    void HandleHeader(int keyword, const char* p, TProgressIndicator& progress) {
        switch (keyword) {
            case kImageReduction: {
                if (inPiece_) Fail("Must be in header");
                const double reduction = ReadValue(p, "Error reading float num");
                const double factor = imageScale_ / reduction;
                if (reduction == 0 || !std::isfinite(factor) || factor == 0) Fail("Bad image reduction");
                factor_ = factor;
                break;
            }
            case kVisPieces: {
                if (inPiece_) Fail("Spurious Header");
                long count;
                if (!ReadInteger(p, count)) Fail("Error reading parameter");
                visibleCount_ = static_cast<int32_t>(count);
                progress.SetTotal(visibleCount_);
                break;
            }
            case kVisScale: {
                if (inPiece_) Fail("Spurious Header");
                const double scale = ReadValue(p, "Error reading float num");
                // The view scale is a zoom of the work area.
                if (!(scale >= TCanvas::kZoomMin && scale <= TCanvas::kZoomMax)) Fail("Value out of range");
                canvas_.StoreViewScale(scale);
                break;
            }
        }
    }

    void RequireCurrent() const {
        if (!current_) Fail("Must have path first");
    }

    // The piece goes on the canvas; the block ends.
    void EndPiece(TProgressIndicator& progress) {
        TPiece& piece = *current_;
        canvas_.PlaceFromLightbox(piece, false);
        current_ = nullptr;
        progress.Step();
        inPiece_ = false;
        cornerCount_ = 0;
    }

    // The name between "<" and the last ">" (a file name may itself hold a
    // ">"), reduced to its last component in the narrow form of piece names.
    HostString PieceName(const char* text) const {
        const char* open = std::strchr(text, '<');
        const char* close = open ? std::strrchr(open + 1, '>') : nullptr;
        if (!close) Fail("Missing path delimiter");
        const HostU16String wide = DecodeUtf8(open + 1, close);
        return NarrowName(LastPathComponent(wide.c_str()));
    }

    static bool ReadInteger(const char*& p, long& value) {
        char* end = nullptr;
        errno = 0;
        value = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || value < -kMaxCoordinate || value > kMaxCoordinate) return false;
        p = end;
        return true;
    }

    static bool ReadDouble(const char*& p, double& value) {
        char* end = nullptr;
        value = std::strtod(p, &end);
        if (end == p || !std::isfinite(value)) return false;
        p = end;
        return true;
    }

    double ReadValue(const char* p, const char* error) const {
        double value;
        if (!ReadDouble(p, value)) Fail(error);
        return value;
    }

    double ScaledCoordinate(double v) const {
        const double scaled = v * factor_;
        if (!(std::fabs(scaled) < kMaxCoordinate)) Fail("Value out of range");
        return scaled;
    }
    int32_t Scaled(long v) const { return RoundToInt(ScaledCoordinate(static_cast<double>(v))); }

    TCanvas& canvas_;
    const char* path_;
    double imageScale_;
    bool inPiece_ = false;
    TPiece* current_ = nullptr;
    int cornerCount_ = 0;
    DoubleQuad corners_;
    double factor_ = 1.0;
    int32_t visibleCount_ = 0;
    int32_t lineNumber_ = 0;
};

// Writes one formatted text to the stream; false on a failure.
template <class... Args>
bool Put(FILE* file, const char* format, Args... args) {
    return std::fprintf(file, format, args...) >= 0;
}

bool WriteLayout(FILE* file, const TCanvas& canvas, const char* path, double imageScale) {
    bool ok = Put(file, "%s %d\n", kKeywords[kVisPieces], canvas.CountPieces()) &&
              Put(file, "%s %f\n", kKeywords[kVisScale], canvas.GetViewScale()) &&
              Put(file, "%s %f\n", kKeywords[kImageReduction], imageScale);
    for (int32_t i = 0; ok && i < canvas.CountPieces(); ++i) {
        const TPiece& piece = *canvas.GetPiece(i);
        ok = Put(file, "%s\n", kKeywords[kPiece]) &&
             Put(file, " %s <%s>\n", kKeywords[kPath], CompositionFileName(piece, path).c_str());
        if (ok && piece.GetWarpTo())
            ok = Put(file, " %s <%s>\n", kKeywords[kWarpTo],
                     CompositionFileName(*piece.GetWarpTo(), path).c_str());
        if (ok && piece.GetRotation() != 0.0)
            ok = Put(file, " %s %f\n", kKeywords[kRotate], piece.GetRotation());
        if (ok && piece.GetScale() != 1.0) ok = Put(file, " %s %f\n", kKeywords[kScale], piece.GetScale());
        const IntRect bounds = piece.GetBounds();
        ok = ok && Put(file, " %s %d %d\n", kKeywords[kLocation], bounds.left, bounds.top);
        for (int k = 0; ok && k < kCornerCount; ++k)
            ok = Put(file, " %s %.10g %.10g\n", kKeywords[kCorner], piece.GetCorner(k).x,
                     piece.GetCorner(k).y);
        ok = ok && Put(file, "%s\n", kKeywords[kEndPiece]);
    }
    return ok;
}

// Links followed before the target counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
// "/proc/self/fd/" and a descriptor number.
constexpr std::size_t kProcPathCapacity = 32;

// The file a path finally names: symbolic links followed one at a time, so
// that a link to a name that does not exist yet gives that name. A save
// replaces that file, in its own folder, and the link stays.
HostString FollowLinks(const char* path) {
    HostString current(path);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), link, sizeof link);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof link)
            throw TStdioException(StdioAction::Opening, path, length < 0 ? errno : ENAMETOOLONG);
        HostString next(link, static_cast<std::size_t>(length));
        const char* slash = std::strrchr(current.c_str(), '/');
        if (link[0] != '/' && slash)
            next.insert(0, current.c_str(), static_cast<std::size_t>(slash + 1 - current.c_str()));
        current = next;
    }
    throw TStdioException(StdioAction::Opening, path, ELOOP);
}

// The mode a new file gets: that of the file it replaces, else the usual
// one for new files.
mode_t TargetMode(const struct stat* existing) {
    if (existing) return existing->st_mode & kPermissionBits;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
}

// The file a composition is written to before it replaces its target: in
// the target's folder, with the target's mode. Whatever leaves the scope
// before MoveIntoPlace succeeded (a failed write, a refused allocation)
// closes and removes it, so the target is never touched. A target that is a
// character device or a FIFO is written directly instead: nothing is ever
// renamed over a device node.
class TemporaryFile {
public:
    explicit TemporaryFile(const char* target) : target_(target) {
        // The kernel follows every link here, /dev/stdout's into a pipe too.
        struct stat status;
        const bool exists = ::stat(target, &status) == 0;
        if (exists && S_ISDIR(status.st_mode)) throw TStdioException(StdioAction::Writing, target_, EISDIR);
        if (exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
            direct_ = true;
            descriptor_ = ::open(target, O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (descriptor_ < 0) throw TStdioException(StdioAction::Opening, target_);
            return;
        }
        if (exists && !S_ISREG(status.st_mode)) throw TStdioException(StdioAction::Opening, target_, ENXIO);
        file_ = FollowLinks(target);
        mode_ = TargetMode(exists ? &status : nullptr);
        // The folder as the file system sees it: up to the last "/" only (a
        // backslash is a character of a name here).
        const char* slash = std::strrchr(file_.c_str(), '/');
        folder_.assign(file_.c_str(), slash ? static_cast<std::size_t>(slash + 1 - file_.c_str()) : 0);
        // An unnamed file first: a save cut short, even by a signal nothing
        // can catch, leaves nothing behind. Where the file system has none,
        // a named one.
        descriptor_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (descriptor_ >= 0) return;
        if (errno != EOPNOTSUPP && errno != EISDIR) throw TStdioException(StdioAction::Opening, target_);
        descriptor_ = MakeNamed();
    }
    ~TemporaryFile() {
        if (stream_)
            std::fclose(stream_);
        else if (descriptor_ >= 0)
            ::close(descriptor_);
        if (!moved_ && !path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Whether the bytes can be flushed to a disk (a device or FIFO has none).
    bool OnDisk() const { return !direct_; }

    // The stream to write to; it owns the descriptor from now on.
    FILE* Open() {
        if (!direct_ && ::fchmod(descriptor_, mode_) != 0)
            throw TStdioException(StdioAction::Opening, target_);
        stream_ = ::fdopen(descriptor_, "w");
        if (!stream_) throw TStdioException(StdioAction::Opening, target_);
        return stream_;
    }
    void Close() {
        // The unnamed file gets its temporary name only now, written and
        // flushed, just before it replaces the target.
        if (!direct_ && path_.empty()) Name();
        FILE* stream = stream_;
        stream_ = nullptr;
        descriptor_ = -1;
        if (std::fclose(stream) != 0) throw TStdioException(StdioAction::Closing, target_);
    }
    void MoveIntoPlace() {
        if (direct_) return;
        if (std::rename(path_.c_str(), file_.c_str()) != 0)
            throw TStdioException(StdioAction::Writing, target_);
        moved_ = true;
    }

private:
    // A new file of a name of its own, not the target's with a suffix: a
    // target name near the longest a folder allows must still save.
    int MakeNamed() {
        path_ = folder_;
        path_ += kTemporaryName;
        const int descriptor = ::mkstemp(path_.data());
        if (descriptor < 0) {
            path_.clear();
            throw TStdioException(StdioAction::Opening, target_);
        }
        return descriptor;
    }
    // Links the unnamed file under a fresh temporary name.
    void Name() {
        ::close(MakeNamed());
        ::unlink(path_.c_str());
        char self[kProcPathCapacity];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor_);
        if (::linkat(descriptor_, "", AT_FDCWD, path_.c_str(), AT_EMPTY_PATH) != 0 &&
            ::linkat(AT_FDCWD, self, AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            const int error = errno;
            path_.clear();
            throw TStdioException(StdioAction::Writing, target_, error);
        }
    }

    const char* target_;
    HostString file_;    // the target with its links followed
    HostString folder_;  // its folder, with the final "/"
    HostString path_;    // the temporary name, once there is one
    mode_t mode_ = 0;
    int descriptor_ = -1;
    FILE* stream_ = nullptr;
    bool direct_ = false;
    bool moved_ = false;
};

}  // namespace

HostString CompositionFileName(const TPiece& piece, const char* compositionPath) {
    const char* name = piece.GetName() ? piece.GetName() : "";
    const HostString full =
        piece.GetFullName().empty() ? HostString(name) : NarrowName(piece.GetFullName().c_str());
    const std::size_t folder = static_cast<std::size_t>(LastPathComponent(compositionPath) - compositionPath);
    if (full.compare(0, folder, compositionPath, folder) != 0) return full;
    const char* rest = full.c_str() + folder;
    return LastPathComponent(rest) == rest ? HostString(rest) : full;
}

void WriteCompositionFile(const TCanvas& canvas, const char* path, double imageScale) {
    ScopedCLocale numbers;
    TemporaryFile temporary(path);
    FILE* file = temporary.Open();
    if (!WriteLayout(file, canvas, path, imageScale) || std::fflush(file) != 0 ||
        (temporary.OnDisk() && ::fsync(::fileno(file)) != 0))
        throw TStdioException(StdioAction::Writing, path);
    temporary.Close();
    temporary.MoveIntoPlace();
}

void ReadCompositionFile(TCanvas& canvas, const char* path, double imageScale) {
    ScopedCLocale numbers;
    FileCloser file{std::fopen(path, "rb")};
    if (!file.file) throw TStdioException(StdioAction::Opening, path);
    TProgressIndicator progress(kLoadMessage, kInitialProgressTotal);
    const double viewScaleBefore = canvas.GetViewScale();
    CompositionReader reader(canvas, path, imageScale);
    reader.Read(file.file, progress);
    // The file's pieces come at its view scale; the photos it leaves in the
    // lightbox list take that scale too, as a zoom would give it them.
    const double viewScale = canvas.GetViewScale();
    if (viewScale != viewScaleBefore)
        for (int32_t i = 0; i < canvas.CountLightbox(); ++i)
            canvas.LightboxPiece(i)->Scale(viewScale / viewScaleBefore, true);

    canvas.SetMode(TCanvas::kModeNormal);
    for (int32_t i = 0; i < reader.VisibleCount() && i < canvas.CountPieces(); ++i)
        if (canvas.GetPiece(i)->IsWarped()) canvas.SetMode(TCanvas::kModePerspective);
    canvas.CenterPieces();
    canvas.PiecesChanged();
}

}  // namespace vl

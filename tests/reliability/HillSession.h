// A whole run of the vistaloom program in this process, through the host
// classes its main uses: the hill photos become layers, the plug-in is
// loaded, prepare, start (with a SessionDriver as the user) and finish run,
// and what the run left behind is measured. Linking this file gives the
// test program its QApplication (offscreen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vl::host {

class HostDocument;

struct SessionOutcome {
    int16_t result = 0;                     // of start
    std::optional<std::string> resultText;  // after OK
    std::string alerts;                     // "alert: ..." lines shown during the run
    std::uint64_t requests = 0;             // buffer requests of the whole run
    std::size_t liveBlocks = 0;             // buffer blocks left after finish
    int outstandingSuites = 0;              // suites not released after finish
};

class HillSession {
public:
    // Loads the photos of photoFolder/{1,2,3}.JPG once.
    explicit HillSession(const std::filesystem::path& photoFolder);
    ~HillSession();
    HillSession(const HillSession&) = delete;
    HillSession& operator=(const HillSession&) = delete;

    // One run with buffer request failAt (1 = the first of the run) refused,
    // 0 refusing none; the run opens composition when one is named. The
    // SessionDriver the caller made beforehand acts as the user.
    SessionOutcome Run(std::uint64_t failAt = 0, const std::string& composition = {}) const;

private:
    std::unique_ptr<HostDocument> document_;
    std::string pieceList_;
    std::string folder_;
};

}  // namespace vl::host

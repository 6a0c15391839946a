// The arrangement of a canvas's pieces (their states and warp-to links) and
// its view scale, kept while a perspective operation changes them so that a
// failure can put every piece back.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "model/PieceState.h"

namespace vl {

class TCanvas;
class TPiece;

class PlacementBackup {
public:
    // Captures every piece of canvas; the pieces must outlive the backup.
    explicit PlacementBackup(const TCanvas& canvas);
    PlacementBackup(const PlacementBackup&) = delete;
    PlacementBackup& operator=(const PlacementBackup&) = delete;

    double ViewScale() const { return viewScale_; }
    // Puts every captured piece back into its captured state and link. A
    // piece that cannot be rebuilt is reset instead; nothing is thrown.
    void Restore() const noexcept;

private:
    struct Entry {
        TPiece* piece;
        PieceState state;
        TPiece* warpTo;
    };
    HostVector<Entry> entries_;
    double viewScale_;
};

}  // namespace vl

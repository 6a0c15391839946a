// A canvas without a dialog for the perspective tests, and the checks every
// perspective operation must leave true.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "assembly/PhaseCorrelationMatcher.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "perspective/SmoothTexture.h"
#include "support/HeadlessCanvas.h"

namespace vl::test {

class PerspectiveCanvas final : public HeadlessCanvas {
public:
    PerspectiveCanvas() : HeadlessCanvas(kWidth, kHeight) {}

    // A piece showing the texture from origin (its pixel (x, y) shows the
    // texture at origin + (x, y)), its top-left at topLeft.
    TPiece* Place(int32_t width, int32_t height, DoublePoint origin, IntPoint topLeft, const char* name) {
        TPiece* piece = AddPiece(TexturedColor({0, 0, width, height}, origin), name, {});
        piece->MoveTo(topLeft);
        return piece;
    }

    // The matcher of the dialog's canvases, and the Ctrl key's state at a
    // failed refinement.
    const PhaseCorrelationMatcher matcher;
    bool controlDown = false;
    std::function<bool()> ControlDown() const {
        return [this] { return controlDown; };
    }

    static constexpr int32_t kWidth = 900;
    static constexpr int32_t kHeight = 600;
};

// One self-linked piece, every linked piece reaching it, every other piece
// flat and unlinked.
inline void ExpectConsistentTree(const TCanvas& canvas) {
    int32_t roots = 0;
    for (int32_t i = 0; i < canvas.CountPieces(); ++i) {
        const TPiece& piece = *canvas.GetPiece(i);
        if (piece.IsVanishingPoint()) ++roots;
        if (piece.GetWarpTo())
            EXPECT_TRUE(piece.IsInPerspective()) << piece.GetName() << " links outside the tree";
        else
            EXPECT_FALSE(piece.IsWarped()) << piece.GetName() << " is distorted outside the tree";
    }
    EXPECT_EQ(roots, 1);
}

}  // namespace vl::test

// A canvas without a dialog for the perspective tests, and the checks every
// perspective operation must leave true.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "assembly/PlacementMatcher.h"
#include "model/FullSizePixels.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "perspective/CanvasPerspective.h"
#include "perspective/SmoothTexture.h"
#include "support/HeadlessCanvas.h"
#include "support/TestMemory.h"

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
    const PlacementMatcher matcher;
    bool controlDown = false;
    std::function<bool()> ControlDown() const {
        return [this] { return controlDown; };
    }

    // The photos behind the pieces, when a test draws them.
    const FullSizePixels* photos = nullptr;
    const FullSizePixels* PhotoPixels() const override { return photos; }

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

// Corrects fresh scenes (each a Scene with its canvas) around the piece at
// vanishingIndex, refusing about a dozen of the allocation requests of a
// correction in turn: a refusal that ends it as out of memory leaves every
// piece as it was, any other leaves a consistent tree. Returns how many
// ended as out of memory.
template <class Scene>
int32_t RefusalsThatPutEveryPieceBack(int32_t vanishingIndex) {
    auto& memory = TestMemory::Instance();
    std::uint64_t requests = 0;
    {
        Scene scene;
        const std::uint64_t before = memory.Requests();
        PerspectiveCorrectAll(scene.canvas, vanishingIndex);
        requests = memory.Requests() - before;
    }
    int32_t propagated = 0;
    for (std::uint64_t nth = 1; nth <= requests; nth += requests / 12 + 1) {
        Scene scene;
        std::vector<PieceState> before;
        for (int32_t i = 0; i < scene.canvas.CountPieces(); ++i)
            before.push_back(scene.canvas.GetPiece(i)->GetState());
        const bool failed = CodeWithRefusal(nth, [&] {
                                PerspectiveCorrectAll(scene.canvas, vanishingIndex);
                            }) == kOutOfMemory;
        if (!failed) {
            ExpectConsistentTree(scene.canvas);
            continue;
        }
        ++propagated;
        for (int32_t i = 0; i < scene.canvas.CountPieces(); ++i) {
            const PieceState now = scene.canvas.GetPiece(i)->GetState();
            EXPECT_EQ(now.corners, before[i].corners) << "failing request " << nth << ", piece " << i;
            EXPECT_EQ(now.warpToName, before[i].warpToName) << "failing request " << nth << ", piece " << i;
        }
    }
    return propagated;
}

}  // namespace vl::test

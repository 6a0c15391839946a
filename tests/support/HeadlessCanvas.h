// A canvas without a dialog for tests: nothing is shown, and a render only
// pastes the pieces (Redraw) without feathering them; the blend tests render
// for real. Tests override the hooks they watch.
#pragma once

#include "model/TCanvas.h"

namespace vl::test {

class HeadlessCanvas : public TCanvas {
public:
    using TCanvas::TCanvas;

    void Render(const IntRect& area, bool show, TProgressIndicator* = nullptr) override {
        Redraw(area, show);
    }
    void PiecesChanged() override {}
    void CompositionChanged() override {}
    void SetDisplayRect(const IntRect&) override {}
    void Refresh(const IntRect&) override {}
};

}  // namespace vl::test

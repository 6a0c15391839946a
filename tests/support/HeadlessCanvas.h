// A canvas without a dialog for tests: nothing is shown and no key is held.
// Tests override the hooks they watch.
#pragma once

#include "model/TCanvas.h"

namespace vl::test {

class HeadlessCanvas : public TCanvas {
public:
    using TCanvas::TCanvas;

    void PiecesChanged() override {}
    void CompositionChanged() override {}
    void SetDisplayRect(const IntRect&) override {}
    bool IsControlDown() const override { return false; }
    bool IsShiftDown() const override { return false; }
    bool IsAltDown() const override { return false; }
    bool IsDoubleClick() const override { return false; }
    void ClearDoubleClick() override {}
    void Refresh(const IntRect&) override {}
};

}  // namespace vl::test

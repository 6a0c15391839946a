// The layout dialog after its initialisation and start-up on the in-memory
// dialog manager, with a few grey pieces in the strip.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "FakeDialogManager.h"
#include "UIFixtures.h"
#include "base/PluginGlobals.h"
#include "ui/DialogCallbacks.h"
#include "ui/DialogControls.h"
#include "ui/LayoutDialog.h"
#include "ui/LayoutItems.h"
#include "ui/Lightbox.h"
#include "ui/RunCanvases.h"
#include "ui/UICanvas.h"
#include "ui/UIResources.h"

namespace vl::test {

// The dialog after its initialisation and start-up, with pieces "a", "b",
// "c"... of the given sizes, all in the strip.
struct DialogFixture {
    explicit DialogFixture(std::initializer_list<IntPoint> sizes = {{200, 150}, {200, 150}, {200, 150}}) {
        InitLayoutDialog(dm.Dialog());
        globals.imageScale = 1.0;
        const IntRect area = dm.Item(layout_item::kWorkArea).bounds;
        globals.canvas = new UICanvas(area.Width(), area.Height(), &globals);
        char name[2] = "a";
        for (const IntPoint size : sizes) {
            globals.canvas->AddPiece(GreyRaster(size.x, size.y), name, {});
            ++name[0];
        }
        BeginComposition(globals, dm.Dialog());
        EXPECT_NO_THROW(RethrowDialogFailure());
    }
    ~DialogFixture() {
        SetOpenDialogGlobals(nullptr);
        ReleaseRun(globals);
    }

    UICanvas& Work() { return *globals.canvas; }
    Lightbox& Strip() { return *globals.lightbox; }
    // Places the named piece with its top-left corner at topLeft, as a drop
    // from the strip would, and refreshes the controls.
    void Place(const char* name, IntPoint topLeft) {
        Work().FindInStrip(name)->MoveTo(topLeft);
        Work().TakeFromLightbox(name);
        Work().RefreshStripAndNavigator();
        Refresh();
    }
    void Refresh() { RefreshControls(DialogItem(dm.Ref(layout_item::kOK)), true); }
    bool Enabled(int32_t id) { return dm.Item(id).enabled; }

    PluginGlobals globals{};
    FakeDialogManager dm{kUIResources, vlLayoutDialogTemplateNumber, &globals};
};

}  // namespace vl::test

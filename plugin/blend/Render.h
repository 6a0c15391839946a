// Composite rendering of the canvas picture: the pieces that meet the area
// get their alpha restored once, every overlapping pair's upper piece is
// feathered against the lower one, and the pieces are laid "over" a
// transparent white background from the lowest index to the highest, with
// partly covered pixels finally blended toward white. Feathering works on
// alpha freshly restored from each piece's alpha code, so it never
// accumulates from one render to the next: the alpha is restored over the
// whole piece, not only inside the area, because the feathering of a pair
// reaches over their whole overlap and the parts outside the area would
// otherwise be feathered again by every render (and show so wherever the
// working rasters are drawn directly).
#pragma once

namespace vl {

class TCanvas;
class TProgressIndicator;
struct IntRect;

// Renders area of canvas's picture (clipped to its view) as above; with show
// the area is then put on screen. A progress indicator, when given, gets a
// step per feathered pair and per drawn piece, and may cancel between them.
void RenderComposition(TCanvas& canvas, const IntRect& area, bool show,
                       TProgressIndicator* progress = nullptr);

// Whether every overlapping pair that meets area is feathered by its
// rectangles: each pixel of the area then renders on its own, the same in
// any area that holds it. (Seams reach beyond their overlaps; there the
// pixels depend on which pieces the rendered area meets.)
bool RendersPixelByPixel(const TCanvas& canvas, const IntRect& area);

}  // namespace vl

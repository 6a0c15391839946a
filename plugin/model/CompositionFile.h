// The composition file (.vlm): a line-oriented text naming each placed piece
// by its source file, with its corners, location, rotation, scale and
// perspective link, and a header with the number of pieces, the view scale
// and the image scale of the run that wrote it. Reading places pieces that
// wait in the work area's lightbox list; it never creates pieces.
#pragma once

#include "base/HostMemory.h"

namespace vl {

class TCanvas;
class TPiece;

// Writes the placed pieces of canvas to path: into a temporary file in the
// same folder that is renamed over path only after every write and the close
// succeeded. On failure the temporary file is removed, an existing file at
// path is left as it was, and TStdioException is thrown.
void WriteCompositionFile(const TCanvas& canvas, const char* path, double imageScale);

// Reads the composition at path onto canvas: the pieces it names move from
// the lightbox list to the placed list in the file's order and get its
// placements, the rest stay in the lightbox; the mode follows the pieces and
// the composition is centred. imageScale is the run's, against which the
// file's is checked. A file that cannot be read throws TStdioException, a
// malformed one TParseException naming the line, and the canvas then keeps
// every piece in one of its lists.
void ReadCompositionFile(TCanvas& canvas, const char* path, double imageScale);

// The name a composition at compositionPath stores for a piece: its full
// path (UTF-8), relative to the composition's folder when it lies directly
// in it.
HostString CompositionFileName(const TPiece& piece, const char* compositionPath);

}  // namespace vl

// Screenshots of the layout window as PNG files, written like every other
// output of the program (a device or FIFO is written directly).
#pragma once

#include <string>

class QImage;

namespace vl::host {

// Writes picture to path through an OutputFile; throws OutputError naming
// the file and the problem.
void WriteScreenshot(const QImage& picture, const std::string& path);

}  // namespace vl::host

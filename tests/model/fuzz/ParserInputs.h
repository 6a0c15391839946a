// The two texts that reach the plug-in from outside, as fuzz inputs: the
// host's piece list and a composition file. Each input function feeds one
// input to its parser the way the plug-in does and returns normally when the
// parser refuses it with the plug-in's own errors (host codes, TException);
// anything else (a crash, a sanitizer report, a piece lost from both lists)
// is a finding. The libFuzzer targets and the corpus replay test share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/TestMemory.h"

namespace vl::fuzz {

// The bytes up to the first zero byte as the piece list text ('EmMx' is a C
// string), parsed into records.
void PieceListInput(const uint8_t* data, std::size_t size);

// The bytes as a composition file, read into a work area whose lightbox
// holds a.jpg, b.jpg and c.jpg, then written out again.
void CompositionFileInput(const uint8_t* data, std::size_t size);

}  // namespace vl::fuzz

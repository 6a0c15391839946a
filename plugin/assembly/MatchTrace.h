// The debug trace of matching and snapping: one formatted line per measured
// offset or snap. Nothing in the system reads it; without a sink installed
// (normal operation) a trace line is not even formatted.
#pragma once

namespace vl {

// Receives each trace line, newline included.
using TraceSink = void (*)(void* context, const char* line);

// Installs sink (null: none) with the context it is called with.
void SetTraceSink(TraceSink sink, void* context) noexcept;

// Formats a line (cut at the trace buffer's size) and hands it to the sink.
[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...) noexcept;

}  // namespace vl

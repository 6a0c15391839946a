#include "assembly/MatchTrace.h"

#include <cstdarg>
#include <cstdio>

namespace vl {
namespace {

// Long enough for every line the matching code traces.
constexpr int kTraceLineSize = 256;

TraceSink gSink = nullptr;
void* gSinkContext = nullptr;

}  // namespace

void SetTraceSink(TraceSink sink, void* context) noexcept {
    gSink = sink;
    gSinkContext = context;
}

void Trace(const char* format, ...) noexcept {
    if (!gSink) return;
    char line[kTraceLineSize];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    gSink(gSinkContext, line);
}

}  // namespace vl

// Two-dimensional discrete Fourier transforms in single precision for the
// phase correlation. Arrays are row-major: rows = picture height, columns =
// picture width; complex values are two floats, real part first. Every
// transform is unscaled in both directions, with FFTW's sign convention
// (forward −1, backward +1). Plans are made by estimate, once per shape and
// kind, and reused for every array of that shape; all arrays come from
// FftBuffer so that they share the alignment the plans were made for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/HostMemory.h"

namespace vl {

// Host memory for count floats, aligned for the vector code of the
// transforms. Contents are not initialised.
class FftBuffer {
public:
    FftBuffer() noexcept = default;
    explicit FftBuffer(std::size_t count);
    FftBuffer(FftBuffer&&) noexcept = default;
    FftBuffer& operator=(FftBuffer&&) noexcept = default;

    float* data() noexcept { return data_; }
    const float* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return count_; }

private:
    HostBuffer block_;
    float* data_ = nullptr;
    std::size_t count_ = 0;
};

// Destroys every plan made so far and FFTW's own planner memory (at the end
// of a run); the next transform of a shape plans it again.
void ReleaseTransformPlans() noexcept;

// In place on rows × columns complex values.
void ForwardComplex2D(float* data, int32_t rows, int32_t columns);
void BackwardComplex2D(float* data, int32_t rows, int32_t columns);

// rows × columns real values → rows × (columns / 2 + 1) complex values, the
// non-redundant half of the spectrum; input kept.
void ForwardReal2D(const float* input, float* spectrum, int32_t rows, int32_t columns);
// The inverse of ForwardReal2D for a spectrum of a real picture; the
// spectrum is overwritten.
void BackwardReal2D(float* spectrum, float* output, int32_t rows, int32_t columns);

}  // namespace vl

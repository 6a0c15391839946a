#include "raster/FourierTransform.h"

#include <fftw3.h>

#include <cstdint>
#include <limits>

namespace vl {
namespace {

// Enough for every vector unit FFTW uses.
constexpr std::size_t kFftAlignment = 64;

enum class TransformKind { kForwardComplex, kBackwardComplex, kForwardReal, kBackwardReal };

// A few plans, made on first use of a shape and kept for the life of the
// plug-in; the least recently used one makes room for a new shape. Plans only
// hold FFTW's own tables, never the arrays they were made with.
class PlanCache {
public:
    PlanCache() = default;
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;
    ~PlanCache() { Clear(); }

    void Clear() noexcept {
        for (Entry& entry : entries_) {
            if (entry.plan) fftwf_destroy_plan(entry.plan);
            entry = Entry{};
        }
    }

    // The plan for the shape, made for the given arrays when missing.
    fftwf_plan Get(TransformKind kind, int32_t rows, int32_t columns, float* in, float* out) {
        ++clock_;
        Entry* oldest = &entries_[0];
        for (Entry& entry : entries_) {
            if (entry.plan && entry.kind == kind && entry.rows == rows && entry.columns == columns) {
                entry.lastUse = clock_;
                return entry.plan;
            }
            if (!entry.plan || (oldest->plan && entry.lastUse < oldest->lastUse)) oldest = &entry;
        }
        const fftwf_plan plan = Make(kind, rows, columns, in, out);
        if (!plan) throw THostError(kOutOfMemory);
        if (oldest->plan) fftwf_destroy_plan(oldest->plan);
        *oldest = Entry{kind, rows, columns, plan, clock_};
        return plan;
    }

private:
    struct Entry {
        TransformKind kind = TransformKind::kForwardComplex;
        int32_t rows = 0;
        int32_t columns = 0;
        fftwf_plan plan = nullptr;
        uint64_t lastUse = 0;
    };

    static fftwf_plan Make(TransformKind kind, int32_t rows, int32_t columns, float* in, float* out) {
        auto* complexIn = reinterpret_cast<fftwf_complex*>(in);
        auto* complexOut = reinterpret_cast<fftwf_complex*>(out);
        switch (kind) {
            case TransformKind::kForwardComplex:
                return fftwf_plan_dft_2d(rows, columns, complexIn, complexIn, FFTW_FORWARD, FFTW_ESTIMATE);
            case TransformKind::kBackwardComplex:
                return fftwf_plan_dft_2d(rows, columns, complexIn, complexIn, FFTW_BACKWARD, FFTW_ESTIMATE);
            case TransformKind::kForwardReal:
                return fftwf_plan_dft_r2c_2d(rows, columns, in, complexOut, FFTW_ESTIMATE);
            case TransformKind::kBackwardReal:
                return fftwf_plan_dft_c2r_2d(rows, columns, complexIn, out,
                                             FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        }
        return nullptr;
    }

    static constexpr int kCapacity = 16;
    Entry entries_[kCapacity];
    uint64_t clock_ = 0;
};

PlanCache& Plans() {
    static PlanCache cache;
    return cache;
}

}  // namespace

FftBuffer::FftBuffer(std::size_t count) : count_(count) {
    if (count > (std::numeric_limits<std::size_t>::max() - kFftAlignment) / sizeof(float))
        throw THostError(kOutOfMemory);
    block_ = HostBuffer(count * sizeof(float) + kFftAlignment);
    const auto address = reinterpret_cast<std::uintptr_t>(block_.data());
    const std::uintptr_t aligned = (address + kFftAlignment - 1) & ~(kFftAlignment - 1);
    data_ = reinterpret_cast<float*>(block_.data() + (aligned - address));
}

void ReleaseTransformPlans() noexcept {
    Plans().Clear();
    // With no plan left FFTW may drop its planner's tables too; it makes them
    // again for the next plan.
    fftwf_cleanup();
}

void ForwardComplex2D(float* data, int32_t rows, int32_t columns) {
    fftwf_complex* values = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(Plans().Get(TransformKind::kForwardComplex, rows, columns, data, data), values, values);
}

void BackwardComplex2D(float* data, int32_t rows, int32_t columns) {
    fftwf_complex* values = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(Plans().Get(TransformKind::kBackwardComplex, rows, columns, data, data), values,
                      values);
}

void ForwardReal2D(const float* input, float* spectrum, int32_t rows, int32_t columns) {
    float* in = const_cast<float*>(input);  // FFTW's interface is not const; the plan keeps the input
    fftwf_execute_dft_r2c(Plans().Get(TransformKind::kForwardReal, rows, columns, in, spectrum), in,
                          reinterpret_cast<fftwf_complex*>(spectrum));
}

void BackwardReal2D(float* spectrum, float* output, int32_t rows, int32_t columns) {
    fftwf_execute_dft_c2r(Plans().Get(TransformKind::kBackwardReal, rows, columns, spectrum, output),
                          reinterpret_cast<fftwf_complex*>(spectrum), output);
}

}  // namespace vl

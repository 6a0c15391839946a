// The running sums of a zero-mean normalised correlation of value pairs,
// in double precision.
#pragma once

#include <cmath>
#include <limits>

namespace vl {

struct CorrelationSums {
    double n = 0;
    double a = 0;
    double b = 0;
    double aa = 0;
    double bb = 0;
    double ab = 0;

    void Add(double va, double vb) {
        n += 1;
        a += va;
        b += vb;
        aa += va * va;
        bb += vb * vb;
        ab += va * vb;
    }

    // The correlation of the pairs added; not a number when there are none
    // or either side's variance is at most flatVariance.
    double Correlation(double flatVariance = 0) const {
        if (!(n > 0)) return std::numeric_limits<double>::quiet_NaN();
        const double varianceA = aa / n - (a / n) * (a / n), varianceB = bb / n - (b / n) * (b / n);
        if (!(varianceA > flatVariance) || !(varianceB > flatVariance))
            return std::numeric_limits<double>::quiet_NaN();
        return (ab / n - (a / n) * (b / n)) / std::sqrt(varianceA * varianceB);
    }
};

}  // namespace vl

// Gauss–Jordan inversion with complete pivoting. Each row or column taken out
// of the pivot position is stored negated at the pivot's old position, so
// every exchange keeps the determinant and the product of the pivots is the
// determinant of the matrix given. The exchanges are undone in reverse order
// at the end, with the same negations, on the columns (for row exchanges)
// and rows (for column exchanges) of the inverse.
#include "geometry/LinearAlgebra.h"

#include <cmath>

namespace vl {
namespace {

template <int N>
double InvertInPlace(double* a) {
    const auto at = [a](int row, int column) -> double& { return a[row * N + column]; };
    int pivotRow[N];
    int pivotColumn[N];
    double determinant = 1.0;

    for (int k = 0; k < N; ++k) {
        // The first largest magnitude found, row by row, from the diagonal.
        int pr = k, pc = k;
        double largest = std::fabs(at(k, k));
        for (int i = k; i < N; ++i) {
            for (int j = k; j < N; ++j) {
                if (std::fabs(at(i, j)) > largest) {
                    largest = std::fabs(at(i, j));
                    pr = i;
                    pc = j;
                }
            }
        }
        const double pivot = at(pr, pc);
        determinant *= pivot;
        if (determinant == 0.0) return 0.0;

        pivotRow[k] = pr;
        pivotColumn[k] = pc;
        if (pr != k) {
            for (int j = 0; j < N; ++j) {
                const double t = at(k, j);
                at(k, j) = at(pr, j);
                at(pr, j) = -t;
            }
        }
        if (pc != k) {
            for (int i = 0; i < N; ++i) {
                const double t = at(i, k);
                at(i, k) = at(i, pc);
                at(i, pc) = -t;
            }
        }

        for (int i = 0; i < N; ++i)
            if (i != k) at(i, k) /= -pivot;
        for (int i = 0; i < N; ++i) {
            if (i == k) continue;
            for (int j = 0; j < N; ++j)
                if (j != k) at(i, j) += at(i, k) * at(k, j);
        }
        for (int j = 0; j < N; ++j)
            if (j != k) at(k, j) /= pivot;
        at(k, k) = 1.0 / pivot;
    }

    for (int k = N - 1; k >= 0; --k) {
        const int pr = pivotRow[k];
        if (pr != k) {
            for (int i = 0; i < N; ++i) {
                const double t = at(i, k);
                at(i, k) = -at(i, pr);
                at(i, pr) = t;
            }
        }
        const int pc = pivotColumn[k];
        if (pc != k) {
            for (int j = 0; j < N; ++j) {
                const double t = at(k, j);
                at(k, j) = -at(pc, j);
                at(pc, j) = t;
            }
        }
    }
    return determinant;
}

}  // namespace

double InvertMatrix3x3(double* a) {
    return InvertInPlace<3>(a);
}
double InvertMatrix8x8(double* a) {
    return InvertInPlace<8>(a);
}

bool SolvePositiveDefinite(double* a, double* b, int n) {
    const auto at = [a, n](int row, int column) -> double& { return a[row * n + column]; };
    // a = L · Lᵀ, L stored in the lower triangle.
    for (int j = 0; j < n; ++j) {
        double pivot = at(j, j);
        for (int k = 0; k < j; ++k) pivot -= at(j, k) * at(j, k);
        if (!(pivot > 0)) return false;
        at(j, j) = std::sqrt(pivot);
        for (int i = j + 1; i < n; ++i) {
            double v = at(i, j);
            for (int k = 0; k < j; ++k) v -= at(i, k) * at(j, k);
            at(i, j) = v / at(j, j);
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) b[i] -= at(i, k) * b[k];
        b[i] /= at(i, i);
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k) b[i] -= at(k, i) * b[k];
        b[i] /= at(i, i);
    }
    return true;
}

}  // namespace vl

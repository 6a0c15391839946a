// Small dense inversions in double precision: in-place Gauss–Jordan
// elimination with complete pivoting. The determinant is carried through the
// row and column exchanges, so the result is the determinant of the matrix
// given; a zero result means the matrix was singular and the array holds a
// partly transformed, unusable matrix.
#pragma once

namespace vl {

// Inverts the row-major 3×3 matrix a[0..8] in place; returns its determinant.
double InvertMatrix3x3(double* a);

// Inverts the row-major 8×8 matrix a[0..63] in place; returns its determinant.
double InvertMatrix8x8(double* a);

// Solves a · x = b for the symmetric positive definite n×n matrix a
// (row-major) by Cholesky factorisation: b receives x and a
// its factor. Returns false, leaving b unusable, when a is not positive
// definite (a pivot at or below zero, or not a number).
bool SolvePositiveDefinite(double* a, double* b, int n);

}  // namespace vl

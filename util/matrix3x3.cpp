// cardboard::Matrix3x3 and its free functions: products, transposition,
// cofactors, adjugate, determinant and inverse, each in the documented order
// of operations.
#include "kavroxr/cardboard_math.h"

namespace cardboard {

Matrix3x3::Matrix3x3() : elements_{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}} {}

// Arguments come row by row: m01 is row 0, column 1.
Matrix3x3::Matrix3x3(double m00, double m01, double m02, double m10, double m11, double m12,
                     double m20, double m21, double m22)
    : elements_{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

Matrix3x3 Matrix3x3::Zero() { return Matrix3x3(); }

Matrix3x3 Matrix3x3::Identity() { return Matrix3x3(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0); }

void Matrix3x3::MultiplyScalar(double s) {
  for (auto& row : elements_)
    for (double& e : row) e = e * s;
}

// Flips the sign of zeros too: 0.0 becomes -0.0, which AreEqual still treats as equal.
Matrix3x3 Matrix3x3::Negation() const {
  Matrix3x3 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) result.elements_[r][c] = -elements_[r][c];
  return result;
}

// Scales a copy, so m stays as it was; MultiplyScalar changes its own matrix.
Matrix3x3 Matrix3x3::Scale(const Matrix3x3& m, double s) {
  Matrix3x3 result = m;
  result.MultiplyScalar(s);
  return result;
}

Matrix3x3 Matrix3x3::Addition(const Matrix3x3& a, const Matrix3x3& b) {
  Matrix3x3 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) result.elements_[r][c] = a.elements_[r][c] + b.elements_[r][c];
  return result;
}

Matrix3x3 Matrix3x3::Subtraction(const Matrix3x3& a, const Matrix3x3& b) {
  Matrix3x3 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) result.elements_[r][c] = a.elements_[r][c] - b.elements_[r][c];
  return result;
}

// Row i of a times column j of b, so the product applies b to a column vector first, then a.
Matrix3x3 Matrix3x3::Product(const Matrix3x3& a, const Matrix3x3& b) {
  Matrix3x3 result;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Starting from 0.0 (not from the first product) is part of the
      // result: it turns a -0.0 first product into +0.0.
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum = sum + a.elements_[i][k] * b.elements_[k][j];
      result.elements_[i][j] = sum;
    }
  }
  return result;
}

// Compares exactly, without a tolerance. A NaN element makes a matrix unequal even to itself.
bool Matrix3x3::AreEqual(const Matrix3x3& a, const Matrix3x3& b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!(a.elements_[r][c] == b.elements_[r][c])) return false;
  return true;
}

// No bounds check: row and col must be 0 to 2. The reference points into this matrix and must not
// outlive it.
double& Matrix3x3::operator()(int row, int col) { return elements_[row][col]; }

const double& Matrix3x3::operator()(int row, int col) const { return elements_[row][col]; }

// Returns the row itself, not a copy, so m[r][c] = value writes into the matrix.
double (&Matrix3x3::operator[](int row))[3] { return elements_[row]; }

// ---------------------------------------------------------------------------
// Free functions

Matrix3x3 Transpose(const Matrix3x3& m) {
  Matrix3x3 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) result(r, c) = m(c, r);
  return result;
}

Matrix3x3 CofactorMatrix(const Matrix3x3& m) {
  // The two indices other than i, ascending.
  static constexpr int kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  Matrix3x3 result;
  for (int i = 0; i < 3; ++i) {
    const int r0 = kOthers[i][0];
    const int r1 = kOthers[i][1];
    for (int j = 0; j < 3; ++j) {
      const int c0 = kOthers[j][0];
      const int c1 = kOthers[j][1];
      // Determinant of the 2x2 matrix left without row i and column j. For i = 0, j = 1 it is m(1,
      // 0) * m(2, 2) - m(1, 2) * m(2, 0), negated below because 0 + 1 is odd.
      const double minor = m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0);
      result(i, j) = ((i + j) % 2 == 1) ? -minor : minor;
    }
  }
  return result;
}

// Expands the determinant along the first row, reusing the cofactors already computed; a null det
// skips it. For diag(2, 4, 5) the first cofactor is 20, so det is 40 and the adjugate is diag(20,
// 10, 8).
Matrix3x3 AdjugateWithDeterminant(const Matrix3x3& m, double* det) {
  const Matrix3x3 cofactors = CofactorMatrix(m);
  if (det != nullptr) {
    double sum = m(0, 0) * cofactors(0, 0);
    sum = sum + m(0, 1) * cofactors(0, 1);
    sum = sum + m(0, 2) * cofactors(0, 2);
    *det = sum;
  }
  return Transpose(cofactors);
}

// Divides the adjugate by the determinant: diag(20, 10, 8) / 40 gives diag(0.5, 0.25, 0.2) for
// diag(2, 4, 5). The determinant is written to det before the singular test, so a caller can tell
// a zero result by it.
Matrix3x3 InverseWithDeterminant(const Matrix3x3& m, double* det) {
  double d = 0.0;
  const Matrix3x3 adjugate = AdjugateWithDeterminant(m, &d);
  if (det != nullptr) *det = d;
  // Exactly singular only: a nearly singular matrix is still inverted.
  if (d == 0.0) return Matrix3x3::Zero();
  return adjugate * (1.0 / d);
}

// A singular matrix gives the zero matrix with no other sign; call InverseWithDeterminant where
// that matters.
Matrix3x3 Inverse(const Matrix3x3& m) { return InverseWithDeterminant(m, nullptr); }

Matrix3x3 operator*(const Matrix3x3& m, double s) { return Matrix3x3::Scale(m, s); }

// Treats v as a column. The sums build up in result, which therefore has to start at zero.
Vector<3> operator*(const Matrix3x3& m, const Vector<3>& v) {
  Vector<3> result = Vector<3>::Zero();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) result[i] = result[i] + m(i, j) * v[j];
  return result;
}

}  // namespace cardboard

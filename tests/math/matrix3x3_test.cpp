// 3x3 matrices: element access, products, cofactors, adjugate, determinant
// and inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavroxr/cardboard_math.h"
#include "tests/math/same_bits.h"

namespace {

using cardboard::Matrix3x3;
using cardboard::Vector;
using mathtest::SameBits;

void ExpectMatrix(const Matrix3x3& m, const double (&rows)[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_TRUE(SameBits(m(r, c), rows[r][c])) << "element (" << r << ", " << c << ")";
}

// The worked example: determinant 1, integer inverse.
const Matrix3x3 kExample(1, 2, 3, 0, 1, 4, 5, 6, 0);

TEST(Matrix3x3Test, StorageIsRowMajorAndAccessorsAgree) {
  Matrix3x3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  const double* flat = reinterpret_cast<const double*>(&m);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(flat[i], i + 1.0);
  EXPECT_EQ(m(1, 2), 6.0);
  EXPECT_EQ(m[2][0], 7.0);
  m[2][0] = -1;
  m(0, 1) = -2;
  const Matrix3x3& view = m;
  EXPECT_EQ(view(2, 0), -1.0);
  EXPECT_EQ(view(0, 1), -2.0);

  ExpectMatrix(Matrix3x3(), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  ExpectMatrix(Matrix3x3::Zero(), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  ExpectMatrix(Matrix3x3::Identity(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
}

TEST(Matrix3x3Test, ElementWiseOperations) {
  const Matrix3x3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
  const Matrix3x3 b(9, 8, 7, 6, 5, 4, 3, 2, 1);
  ExpectMatrix(Matrix3x3::Addition(a, b), {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}});
  ExpectMatrix(Matrix3x3::Subtraction(a, b), {{-8, -6, -4}, {-2, 0, 2}, {4, 6, 8}});
  ExpectMatrix(Matrix3x3::Scale(a, 0.5), {{0.5, 1, 1.5}, {2, 2.5, 3}, {3.5, 4, 4.5}});
  ExpectMatrix(a * 2.0, {{2, 4, 6}, {8, 10, 12}, {14, 16, 18}});
  Matrix3x3 c = a;
  c.MultiplyScalar(-1);
  ExpectMatrix(c, {{-1, -2, -3}, {-4, -5, -6}, {-7, -8, -9}});
  ExpectMatrix(a.Negation(), {{-1, -2, -3}, {-4, -5, -6}, {-7, -8, -9}});
  // Negation flips the sign of zeros too.
  ExpectMatrix(Matrix3x3::Zero().Negation(),
               {{-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0}});
  ExpectMatrix(cardboard::Transpose(a), {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}});
}

TEST(Matrix3x3Test, AreEqualIsExact) {
  const Matrix3x3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_TRUE(Matrix3x3::AreEqual(a, a));
  Matrix3x3 b = a;
  b(2, 2) = 9 + 1e-15;
  EXPECT_FALSE(Matrix3x3::AreEqual(a, b));
  b = a;
  b(0, 0) = 1 - 1e-15;
  EXPECT_FALSE(Matrix3x3::AreEqual(a, b));
  // -0.0 equals 0.0; NaN equals nothing, itself included.
  EXPECT_TRUE(Matrix3x3::AreEqual(Matrix3x3::Zero(), Matrix3x3::Zero().Negation()));
  Matrix3x3 n = a;
  n(1, 1) = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Matrix3x3::AreEqual(n, n));
}

TEST(Matrix3x3Test, ProductsStartFromZeroAndSumInOrder) {
  const Matrix3x3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
  const Matrix3x3 b(9, 8, 7, 6, 5, 4, 3, 2, 1);
  ExpectMatrix(Matrix3x3::Product(a, b), {{30, 24, 18}, {84, 69, 54}, {138, 114, 90}});
  ExpectMatrix(Matrix3x3::Product(Matrix3x3::Identity(), a), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  ExpectMatrix(Matrix3x3::Product(a, Matrix3x3::Identity()), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});

  // Every product is -0.0; starting the sum from +0.0 makes the result +0.0.
  const Matrix3x3 minus_ones(-1, -1, -1, -1, -1, -1, -1, -1, -1);
  ExpectMatrix(Matrix3x3::Product(minus_ones, Matrix3x3::Zero()),
               {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  const Vector<3> mv = minus_ones * Vector<3>();
  EXPECT_TRUE(SameBits(mv[0], 0.0));
  EXPECT_TRUE(SameBits(mv[1], 0.0));
  EXPECT_TRUE(SameBits(mv[2], 0.0));

  // (1e16 + 1) rounds back to 1e16 before the last term cancels it.
  const Matrix3x3 big(1e16, 1, -1e16, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(SameBits(Matrix3x3::Product(big, Matrix3x3(1, 0, 0, 1, 0, 0, 1, 0, 0))(0, 0), 0.0));
  EXPECT_TRUE(SameBits((big * Vector<3>(1, 1, 1))[0], 0.0));

  const Vector<3> v = kExample * Vector<3>(1, -1, 2);
  EXPECT_TRUE(SameBits(v[0], 5.0));
  EXPECT_TRUE(SameBits(v[1], 7.0));
  EXPECT_TRUE(SameBits(v[2], -1.0));
}

// Inputs whose sums round differently when grouped otherwise: one decimal
// each, so most products and partial sums are inexact. The expected bits are
// worked out in the written order, every operation rounded on its own, by
// tests/math/expected_bits.py, which also counts the results another
// grouping changes.
TEST(Matrix3x3Test, SumsKeepTheirWrittenGrouping) {
  const Matrix3x3 a(0.3, -1.1, 1.1, 2.5, -2.5, 1.4, 2.4, -1.4, 0.3);
  const Matrix3x3 b(-0.7, 2.8, -2.0, -0.8, 1.9, -1.6, 0.4, 0.4, 1.9);
  ExpectMatrix(Matrix3x3::Product(a, b),
               {{0x1.1c28f5c28f5c4p+0, -0x1.9eb851eb851ebp-1, 0x1.ap+1},
                {0x1.9eb851eb851ebp-1, 0x1.67ae147ae147bp+1, 0x1.a8f5c28f5c28ep+0},
                {-0x1.c28f5c28f5c2ap-2, 0x1.0b851eb851eb9p+2, -0x1.fd70a3d70a3d8p+0}});

  const Matrix3x3 m(-2.5, 0.4, 2.1, 2.6, 1.4, 1.0, -2.8, 0.8, -0.5);
  const Vector<3> v = m * Vector<3>(-0.2, 1.1, 1.7);
  EXPECT_TRUE(SameBits(v[0], 0x1.20a3d70a3d70ap+2));
  EXPECT_TRUE(SameBits(v[1], 0x1.5c28f5c28f5c2p+1));
  EXPECT_TRUE(SameBits(v[2], 0x1.2e147ae147ae1p-1));

  // The first row's expansion, summed left to right, in both functions
  // that report it.
  const Matrix3x3 d(-0.2, 0.7, 2.3, -1.8, 0.3, -1.6, 1.0, -1.2, 0.1);
  double det = 0;
  cardboard::AdjugateWithDeterminant(d, &det);
  EXPECT_TRUE(SameBits(det, 0x1.d4bc6a7ef9db1p+1));
  det = 0;
  cardboard::InverseWithDeterminant(d, &det);
  EXPECT_TRUE(SameBits(det, 0x1.d4bc6a7ef9db1p+1));
}

TEST(Matrix3x3Test, CofactorsAdjugateAndInverseOfTheExample) {
  ExpectMatrix(cardboard::CofactorMatrix(kExample), {{-24, 20, -5}, {18, -15, 4}, {5, -4, 1}});

  double det = 99;
  ExpectMatrix(cardboard::AdjugateWithDeterminant(kExample, &det),
               {{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}});
  EXPECT_TRUE(SameBits(det, 1.0));
  ExpectMatrix(cardboard::AdjugateWithDeterminant(kExample, nullptr),
               {{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}});

  det = 99;
  ExpectMatrix(cardboard::InverseWithDeterminant(kExample, &det),
               {{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}});
  EXPECT_TRUE(SameBits(det, 1.0));
  ExpectMatrix(cardboard::Inverse(kExample), {{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}});

  // The adjugate is multiplied by one rounded reciprocal: -5 · (1/3) is
  // 0x1.aaaaaaaaaaaaap+0 in magnitude, where -5 / 3 would end in ...aab.
  const Matrix3x3 m(1, 5, 0, 0, 3, 0, 0, 0, 1);
  det = 0;
  const Matrix3x3 inverse = cardboard::InverseWithDeterminant(m, &det);
  EXPECT_TRUE(SameBits(det, 3.0));
  EXPECT_TRUE(SameBits(inverse(0, 1), -0x1.aaaaaaaaaaaaap+0));
  EXPECT_TRUE(SameBits(inverse(1, 1), 0x1.5555555555555p-2));
  EXPECT_TRUE(SameBits(inverse(0, 0), 1.0));  // 3 · (1/3) rounds to 1
}

TEST(Matrix3x3Test, InverseOfIdentityAndSingularAndNearlySingular) {
  // The identity again; the cofactors of odd i + j are negated zeros.
  double det = 0;
  ExpectMatrix(cardboard::InverseWithDeterminant(Matrix3x3::Identity(), &det),
               {{1, -0.0, 0}, {-0.0, 1, -0.0}, {0, -0.0, 1}});
  EXPECT_TRUE(SameBits(det, 1.0));
  EXPECT_TRUE(
      Matrix3x3::AreEqual(cardboard::Inverse(Matrix3x3::Identity()), Matrix3x3::Identity()));

  // Two equal rows: singular, the zero matrix and a zero determinant.
  const Matrix3x3 singular(1, 2, 3, 1, 2, 3, 4, 5, 7);
  det = 99;
  ExpectMatrix(cardboard::InverseWithDeterminant(singular, &det),
               {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(det, 0.0);
  ExpectMatrix(cardboard::Inverse(singular), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});

  // No tolerance: a determinant of 2^-400 is inverted.
  const Matrix3x3 tiny(0x1p-400, 0, 0, 0, 1, 0, 0, 0, 1);
  det = 0;
  const Matrix3x3 inverse = cardboard::InverseWithDeterminant(tiny, &det);
  EXPECT_TRUE(SameBits(det, 0x1p-400));
  EXPECT_TRUE(SameBits(inverse(0, 0), 0x1p400));
  EXPECT_TRUE(SameBits(inverse(1, 1), 1.0));
  EXPECT_TRUE(SameBits(inverse(2, 2), 1.0));
}

}  // namespace

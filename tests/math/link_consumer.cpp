// A stand-in for another native library of the application: it sees only the
// public header and links only libGfxPluginKavroXRLoader.so, so every call
// below resolves to an exported C++ name of the library.
#include <kavroxr/cardboard_math.h>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

int failures = 0;

// Prints and counts a mismatch but does not stop, so one run reports all failing checks; the count
// decides the exit status.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  using cardboard::Vector;

  // 9 + 0 + 16 = 25 and its root 5 are exact in double, so plain == is enough.
  Vector<3> v(3, 0, 4);
  Check(cardboard::Length(v) == 5.0 && cardboard::LengthSquared(v) == 25.0, "Length<3>");
  // Normalize rewrites v in place, so the length checks must come first; && reads v only after the
  // call: 3/5 = 0.6, 4/5 = 0.8.
  Check(cardboard::Normalize(&v) && v[0] == 0.6 && v[2] == 0.8, "Normalize<3>");
  const Vector<4> q = cardboard::Normalized(Vector<4>(Vector<3>(0, 0, 0), 2));
  Check(q[3] == 1.0 && cardboard::Length(q) == 1.0, "Normalized<4>");
  Check(cardboard::Cross(Vector<3>(1, 0, 0), Vector<3>(0, 1, 0))[2] == 1.0, "Cross");
  Check(cardboard::To180(270.0f) == -90.0 && cardboard::To360(-90.0f) == 270.0f, "To180/To360");

  // Determinant along the first row: 1·(0 - 24) - 2·(0 - 20) + 3·(0 - 5) = 1, so the inverse stays
  // integral and the product can match the identity exactly.
  const cardboard::Matrix3x3 m(1, 2, 3, 0, 1, 4, 5, 6, 0);
  double det = 0;
  const cardboard::Matrix3x3 inverse = cardboard::InverseWithDeterminant(m, &det);
  Check(det == 1.0 && inverse(0, 0) == -24.0 &&
            cardboard::Matrix3x3::AreEqual(cardboard::Matrix3x3::Product(m, inverse),
                                           cardboard::Matrix3x3::Identity()),
        "Matrix3x3 inverse");

  // A quarter turn from x to y. Its result carries rounding, hence the tolerance; element (1, 0)
  // of the matrix is the y part of the turned x axis.
  const cardboard::Rotation r =
      cardboard::Rotation::RotateInto(Vector<3>(1, 0, 0), Vector<3>(0, 1, 0));
  const Vector<3> turned = r * Vector<3>(1, 0, 0);
  Check(std::fabs(turned[1] - 1.0) < 1e-15 && std::fabs(turned[0]) < 1e-15, "Rotation");
  Check(std::fabs(cardboard::RotationMatrixNH(r)(1, 0) - 1.0) < 1e-15, "RotationMatrixNH");

  // The translation lands in elements 12 to 14, the column-major layout; flat is read again below
  // as the GL array.
  float flat[16] = {};
  cardboard::Matrix4x4::Translation(1, 2, 3).ToArray(flat);
  Check(flat[12] == 1.0f && flat[13] == 2.0f && flat[14] == 3.0f && flat[15] == 1.0f,
        "cardboard::Matrix4x4");

  // The fourth component 1 makes the translation apply; with 0 the point would stay put.
  cbdt::Matrix4x4 t = cbdt::GetTranslationMatrix({4, 5, 6});
  const std::array<float, 4> moved = t * std::array<float, 4>{0, 0, 0, 1};
  Check(moved[0] == 4.0f && moved[1] == 5.0f && moved[2] == 6.0f && moved[3] == 1.0f,
        "cbdt::GetTranslationMatrix");
  // With w last this is no rotation, so the product keeps the y translation, 2, at index 13.
  cbdt::Quatf identity{0, 0, 0, 1};
  Check((cbdt::GetMatrixFromGlArray(flat) * identity.ToMatrix()).ToGlArray()[13] == 2.0f,
        "cbdt::Matrix4x4 product");
  // Perpendicular vectors: the expected value is pi/2 rounded to float.
  Check(cbdt::AngleBetweenVectors({1, 0, 0, 0}, {0, 1, 0, 0}) == 0x1.921fb6p+0f,
        "cbdt::AngleBetweenVectors");

  if (failures == 0) std::printf("all exported math names resolved and answered\n");
  return failures == 0 ? 0 : 1;
}

// Vector, matrix and rotation utilities exported by libGfxPluginKavroXRLoader.so
// for other native code of the application. Nothing inside the library calls
// them.
//
// Every function is defined out of line in the library, so a caller always
// runs the library's code and gets the same bits on every target: products
// and sums are evaluated in the order each function documents, each product
// rounded on its own (no fused multiply-add), in double precision for the
// `cardboard` vectors, 3x3 matrices and rotations and in single precision for
// the 4x4 matrices and the `cbdt` helpers.
//
// The layouts are part of the binary interface: the static_asserts at the end
// of this header pin them.
#ifndef KAVROXR_CARDBOARD_MATH_H
#define KAVROXR_CARDBOARD_MATH_H

#include <array>
#include <cstddef>
#include <type_traits>

#include "kavroxr/export.h"

namespace cardboard {

// A vector of N doubles; only N = 3 and N = 4 exist. The only member is the
// array of components, so a vector is exactly N consecutive doubles and
// travels by value as a plain aggregate. Any value is allowed, NaN included.
template <int N>
class Vector;

template <>
class KAVRO_EXPORT Vector<3> {
 public:
  Vector();  // (0, 0, 0)
  Vector(double x, double y, double z);

  static Vector<3> Zero();
  // Each component multiplied by s.
  static Vector<3> Scale(const Vector<3>& v, double s);
  // Component-wise a + b.
  static Vector<3> Sum(const Vector<3>& a, const Vector<3>& b);

  // Unchecked: i must be 0, 1 or 2.
  double operator[](int i) const;
  double& operator[](int i);

  // Each component divided by s in place; s = 0 gives IEEE infinities/NaN.
  void Divide(double s);
  void operator/=(double s);

 private:
  double elements_[3];
};

template <>
class KAVRO_EXPORT Vector<4> {
 public:
  Vector();  // (0, 0, 0, 0)
  Vector(double x, double y, double z, double w);
  Vector(const Vector<3>& xyz, double w);

  static Vector<4> Zero();

  void Set(double x, double y, double z, double w);

  // Unchecked: i must be 0 … 3.
  double operator[](int i) const;

  // Each component divided by s in place; s = 0 gives IEEE infinities/NaN.
  void Divide(double s);
  void operator/=(double s);

 private:
  double elements_[4];
};

// Dot(v, v).
template <int N>
KAVRO_EXPORT double LengthSquared(const Vector<N>& v);
// sqrt(LengthSquared(v)).
template <int N>
KAVRO_EXPORT double Length(const Vector<N>& v);
// Divides *v by its length and returns true, unless the length is exactly 0.0:
// then *v is left as it is and the result is false. A NaN length divides.
// A null pointer gives false.
template <int N>
KAVRO_EXPORT bool Normalize(Vector<N>* v);
// A normalised copy of v, or the zero vector when v has length 0. N = 4 only.
template <int N>
KAVRO_EXPORT Vector<N> Normalized(const Vector<N>& v);

extern template KAVRO_EXPORT double LengthSquared<3>(const Vector<3>&);
extern template KAVRO_EXPORT double LengthSquared<4>(const Vector<4>&);
extern template KAVRO_EXPORT double Length<3>(const Vector<3>&);
extern template KAVRO_EXPORT double Length<4>(const Vector<4>&);
extern template KAVRO_EXPORT bool Normalize<3>(Vector<3>*);
extern template KAVRO_EXPORT bool Normalize<4>(Vector<4>*);
extern template KAVRO_EXPORT Vector<4> Normalized<4>(const Vector<4>&);

// ((a0·b0 + a1·b1) + a2·b2), and + a3·b3 for four components.
KAVRO_EXPORT double Dot(const Vector<3>& a, const Vector<3>& b);
KAVRO_EXPORT double Dot(const Vector<4>& a, const Vector<4>& b);
// The right-handed cross product a × b.
KAVRO_EXPORT Vector<3> Cross(const Vector<3>& a, const Vector<3>& b);
// Vector<3>::Scale(v, s).
KAVRO_EXPORT Vector<3> operator*(const Vector<3>& v, double s);
KAVRO_EXPORT Vector<3> operator*(double s, const Vector<3>& v);
// Vector<3>::Sum(a, b).
KAVRO_EXPORT Vector<3> operator+(const Vector<3>& a, const Vector<3>& b);

// An angle in degrees wrapped to [0, 360) in single precision, after adding
// eight full turns and truncating the number of turns toward zero; below
// -2880 the result lies in (-360, 0]. Where the number of turns times 360
// would not fit a 32-bit int (|angle| beyond about 2.1e9 degrees) the result
// is the exact remainder of (angle + 2880) by 360, with the sign of
// angle + 2880; NaN and infinities give NaN.
KAVRO_EXPORT float To360(float degrees);
// To360(degrees) moved to (-180, 180] (values above 180 lose a turn), widened
// to double.
KAVRO_EXPORT double To180(float degrees);

// A 3x3 matrix of doubles, three rows of three, row-major: element (r, c) is
// the (3r + c)-th double. No other members.
class KAVRO_EXPORT Matrix3x3 {
 public:
  Matrix3x3();  // all zeros
  // Elements in storage order: m00, m01, m02, m10, …, m22.
  Matrix3x3(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
            double m21, double m22);

  static Matrix3x3 Zero();
  static Matrix3x3 Identity();

  // Every element multiplied by s, in place.
  void MultiplyScalar(double s);
  // Every element with its sign flipped (zeros become -0.0).
  Matrix3x3 Negation() const;

  static Matrix3x3 Scale(const Matrix3x3& m, double s);
  static Matrix3x3 Addition(const Matrix3x3& a, const Matrix3x3& b);
  // a - b.
  static Matrix3x3 Subtraction(const Matrix3x3& a, const Matrix3x3& b);
  // a × b; each element starts from 0.0 and adds a(i, k)·b(k, j) for k = 0, 1, 2.
  static Matrix3x3 Product(const Matrix3x3& a, const Matrix3x3& b);
  // Exact equality of all nine elements, no tolerance (NaN never equals).
  static bool AreEqual(const Matrix3x3& a, const Matrix3x3& b);

  // Unchecked: row and col must be 0, 1 or 2.
  double& operator()(int row, int col);
  const double& operator()(int row, int col) const;
  double (&operator[](int row))[3];

 private:
  double elements_[3][3];
};

KAVRO_EXPORT Matrix3x3 Transpose(const Matrix3x3& m);
// Signed cofactors: minor m(r0, c0)·m(r1, c1) − m(r0, c1)·m(r1, c0) over the
// other rows and columns in ascending order, negated where i + j is odd.
KAVRO_EXPORT Matrix3x3 CofactorMatrix(const Matrix3x3& m);
// The adjugate; when det is not null it also receives the determinant,
// expanded along the first row and summed left to right.
KAVRO_EXPORT Matrix3x3 AdjugateWithDeterminant(const Matrix3x3& m, double* det);
// The adjugate times 1.0 / determinant, or the zero matrix when the
// determinant is exactly 0.0; det (when not null) receives the determinant.
KAVRO_EXPORT Matrix3x3 InverseWithDeterminant(const Matrix3x3& m, double* det);
KAVRO_EXPORT Matrix3x3 Inverse(const Matrix3x3& m);
// Matrix3x3::Scale(m, s).
KAVRO_EXPORT Matrix3x3 operator*(const Matrix3x3& m, double s);
// m times the column vector v; each component starts from 0.0 and adds
// m(i, j)·v[j] for j = 0, 1, 2.
KAVRO_EXPORT Vector<3> operator*(const Matrix3x3& m, const Vector<3>& v);

// A rotation held as a Hamilton quaternion (x, y, z, w), w the scalar part.
// Every setter normalises, so the quaternion is of unit length, except the
// zero quaternion, which stays zero. Matrices act on column vectors in a
// right-handed frame; angles are in radians.
class KAVRO_EXPORT Rotation {
 public:
  Rotation();  // identity (0, 0, 0, 1)

  static Rotation Identity();
  static Rotation FromQuaternion(const Vector<4>& q);
  // The rotation matrix's quaternion, chosen from the largest of the four
  // diagonal candidates for accuracy, then normalised.
  static Rotation FromRotationMatrix(const Matrix3x3& m);
  // The rotation that turns the direction of `from` into that of `to`; for
  // opposite directions, half a turn about an axis perpendicular to `from`.
  // A zero-length argument gives the zero quaternion.
  static Rotation RotateInto(const Vector<3>& from, const Vector<3>& to);

  // Stores Normalized<4>(q).
  void SetQuaternion(const Vector<4>& q);
  const Vector<4>& GetQuaternion() const;

  // A zero-length axis gives the identity.
  void SetAxisAndAngle(const Vector<3>& axis, double angle);
  // Axis (1, 0, 0) and angle 0 when (x, y, z) has zero length. Either pointer
  // may be null; that output is then not written.
  void GetAxisAndAngle(Vector<3>* axis, double* angle) const;

  Vector<3> ApplyToVector(const Vector<3>& v) const;
  Vector<3> operator*(const Vector<3>& v) const;  // ApplyToVector(v)

  // The inverse of composing yaw about +y, then pitch about +x, then roll
  // about +z. The pitch is exactly ±pi/2 where its sine reaches ±1 or beyond.
  double GetYawAngle() const;
  double GetPitchAngle() const;
  double GetRollAngle() const;

 private:
  Vector<4> quaternion_;
};

// The rotation matrix of r from all four squares on the diagonal: for a
// quaternion that is not of unit length it is scaled by the squared length.
KAVRO_EXPORT Matrix3x3 RotationMatrixNH(const Rotation& r);

// A 4x4 matrix of floats; m[i][j] is column i, row j, so the flat order of
// the 64 bytes is column after column, as column-major graphics APIs expect.
struct KAVRO_EXPORT Matrix4x4 {
  float m[4][4];

  static Matrix4x4 Identity();
  static Matrix4x4 Zeros();
  // The identity with x, y, z in the fourth column.
  static Matrix4x4 Translation(float x, float y, float z);
  // The off-axis frustum whose planes lie fov[0] (left), fov[1] (right),
  // fov[2] (bottom) and fov[3] (top) radians from the view axis.
  static Matrix4x4 Perspective(const std::array<float, 4>& fov, float z_near, float z_far);
  // Copies the 16 floats in storage order; a null destination is ignored.
  void ToArray(float* array) const;
};

}  // namespace cardboard

namespace cbdt {

// A 4x4 matrix of floats, element (row r, column c) at flat index 4c + r.
struct KAVRO_EXPORT Matrix4x4 {
  float m[16];

  // this × other; each element starts from 0 and adds this(r, k)·other(k, c)
  // for k = 0 … 3.
  Matrix4x4 operator*(const Matrix4x4& other);
  // this × v for a column vector v, summed the same way.
  std::array<float, 4> operator*(const std::array<float, 4>& v);
  // The 16 elements in storage order.
  std::array<float, 16> ToGlArray();
};

// A quaternion of floats (x, y, z, w), w the scalar part.
struct KAVRO_EXPORT Quatf {
  float x;
  float y;
  float z;
  float w;

  // The homogeneous rotation matrix; the quaternion is not normalised first.
  Matrix4x4 ToMatrix();
};

// The 16 floats, in order, as the matrix storage; a null pointer gives the
// zero matrix.
KAVRO_EXPORT Matrix4x4 GetMatrixFromGlArray(float* array);
// The identity with t in flat elements 12, 13 and 14.
KAVRO_EXPORT Matrix4x4 GetTranslationMatrix(const std::array<float, 3>& t);
// The angle in [0, pi] between the first three components of a and b; a
// zero-length vector gives 0.
KAVRO_EXPORT float AngleBetweenVectors(const std::array<float, 4>& a,
                                       const std::array<float, 4>& b);

}  // namespace cbdt

// The layouts other native code relies on.
static_assert(sizeof(cardboard::Vector<3>) == 3 * sizeof(double), "Vector<3> is 3 doubles");
static_assert(sizeof(cardboard::Vector<4>) == 4 * sizeof(double), "Vector<4> is 4 doubles");
static_assert(alignof(cardboard::Vector<3>) == alignof(double), "Vector<3> aligns as double");
static_assert(alignof(cardboard::Vector<4>) == alignof(double), "Vector<4> aligns as double");
static_assert(sizeof(cardboard::Matrix3x3) == 9 * sizeof(double), "Matrix3x3 is 9 doubles");
static_assert(sizeof(cardboard::Rotation) == sizeof(cardboard::Vector<4>),
              "Rotation is one Vector<4>");
static_assert(sizeof(cardboard::Matrix4x4) == 16 * sizeof(float), "Matrix4x4 is 16 floats");
static_assert(offsetof(cardboard::Matrix4x4, m) == 0, "Matrix4x4 starts with m");
static_assert(sizeof(cbdt::Matrix4x4) == 16 * sizeof(float), "cbdt::Matrix4x4 is 16 floats");
static_assert(offsetof(cbdt::Matrix4x4, m) == 0, "cbdt::Matrix4x4 starts with m");
static_assert(sizeof(cbdt::Quatf) == 4 * sizeof(float), "Quatf is 4 floats");
static_assert(offsetof(cbdt::Quatf, x) == 0 && offsetof(cbdt::Quatf, y) == 4 &&
                  offsetof(cbdt::Quatf, z) == 8 && offsetof(cbdt::Quatf, w) == 12,
              "Quatf is x, y, z, w");
// Trivially copyable standard-layout types travel in registers or memory as
// plain aggregates of their elements.
static_assert(std::is_trivially_copyable<cardboard::Vector<3>>::value &&
                  std::is_standard_layout<cardboard::Vector<3>>::value,
              "Vector<3> is a plain aggregate");
static_assert(std::is_trivially_copyable<cardboard::Vector<4>>::value &&
                  std::is_standard_layout<cardboard::Vector<4>>::value,
              "Vector<4> is a plain aggregate");
static_assert(std::is_trivially_copyable<cardboard::Matrix3x3>::value &&
                  std::is_standard_layout<cardboard::Matrix3x3>::value,
              "Matrix3x3 is a plain aggregate");
static_assert(std::is_trivially_copyable<cardboard::Rotation>::value &&
                  std::is_standard_layout<cardboard::Rotation>::value,
              "Rotation is a plain aggregate");
static_assert(std::is_trivial<cardboard::Matrix4x4>::value &&
                  std::is_standard_layout<cardboard::Matrix4x4>::value,
              "Matrix4x4 is a plain aggregate");
static_assert(std::is_trivial<cbdt::Matrix4x4>::value &&
                  std::is_standard_layout<cbdt::Matrix4x4>::value,
              "cbdt::Matrix4x4 is a plain aggregate");
static_assert(std::is_trivial<cbdt::Quatf>::value && std::is_standard_layout<cbdt::Quatf>::value,
              "Quatf is a plain aggregate");

#endif  // KAVROXR_CARDBOARD_MATH_H

// 4 x 4 matrices for the sprite transform (double) and the cube view (single precision),
// stored row by row and applied to row vectors: (X, Y, Z, W) = (x, y, z, 1) M, so the
// translation sits in the last row and A B means "A, then B". Pure functions, any thread.
#pragma once

struct Matrix4 {
  double m[4][4];
};

struct Matrix4f {
  float m[4][4];
};

// (x, y, z, w); w is the cosine part.
struct Quaternion {
  float x, y, z, w;
};

Matrix4 MatrixIdentity4();
void MatrixCopy4(const Matrix4* source, Matrix4* destination);
// result = left right; result may be either argument.
void MatrixMultiply4(const Matrix4* left, const Matrix4* right, Matrix4* result);
// Rx(a) Ry(b) Rz(c), angles in degrees. A positive angle about Z turns a sprite clockwise on
// the screen (model y points up, screen y down).
Matrix4 MatrixRotationXYZ(double a, double b, double c);

Matrix4f MatrixIdentity4f();
Matrix4f MatrixMultiply4f(const Matrix4f& left, const Matrix4f& right);
Matrix4f MatrixScaling4f(float x, float y, float z);
Matrix4f MatrixTranslation4f(float x, float y, float z);
// The rotation of q as a matrix for row vectors.
Matrix4f MatrixFromQuaternion(const Quaternion& q);
// The inverse; false (result untouched) when the matrix is singular.
bool MatrixInverse4f(const Matrix4f& m, Matrix4f* result);
// Right-handed perspective onto depth 0 (near) to 1 (far); fovY in radians, aspect = w / h.
Matrix4f MatrixPerspective4f(float fovY, float aspect, float zNear, float zFar);

Quaternion QuaternionIdentity();
// The rotation about axis (normalised here) by angle radians.
Quaternion QuaternionRotationAxis(float ax, float ay, float az, float angle);
// The rotation first then second: MatrixFromQuaternion of the result equals
// MatrixFromQuaternion(first) MatrixFromQuaternion(second).
Quaternion QuaternionThen(const Quaternion& first, const Quaternion& second);

// A 2-D point or vector of two single-precision floats. Inside the core a pixel
// position holds the image row in x and the image column in y.
#pragma once

class Vector2 {
 public:
  float x;
  float y;

  Vector2();
  Vector2(float x, float y);
  Vector2(const Vector2& p);
  virtual ~Vector2();

  // Returns a separate copy of the result, not a reference to this vector.
  Vector2 operator=(const Vector2& p);

  Vector2& operator+=(const Vector2& p);
  Vector2& operator-=(const Vector2& p);
  Vector2& operator*=(const Vector2& p);
  Vector2& operator/=(const Vector2& p);
  Vector2& operator*=(float s);

  Vector2 operator+(const Vector2& p) const;
  Vector2 operator-(const Vector2& p) const;
  Vector2 operator*(const Vector2& p) const;
  Vector2 operator/(const Vector2& p) const;
  Vector2 operator*(float s) const;
  Vector2 operator/(float s) const;

  // Exact comparison; a component that is not a number compares unequal.
  int operator==(const Vector2& p) const;
  // 1 only when both components differ.
  int operator!=(const Vector2& p) const;

  void set(float x, float y);
  void assign(const Vector2& p);

  float length() const;
  // Scales to length 1; a zero vector stays as it is.
  void normalize();
};

float dot(const Vector2& a, const Vector2& b);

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
  virtual ~Vector2() {}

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

// The small operations are inline: the tracer and the chain call them per contour point.
// Each is one float operation, which gives the same bits as the double arithmetic on
// float operands rounded once.
inline Vector2::Vector2() : x(0.0f), y(0.0f) {}
inline Vector2::Vector2(float x_, float y_) : x(x_), y(y_) {}
inline Vector2::Vector2(const Vector2& p) : x(p.x), y(p.y) {}

inline Vector2 Vector2::operator=(const Vector2& p) {
  x = p.x;
  y = p.y;
  return Vector2(x, y);
}

inline Vector2& Vector2::operator+=(const Vector2& p) {
  x += p.x;
  y += p.y;
  return *this;
}

inline Vector2& Vector2::operator-=(const Vector2& p) {
  x -= p.x;
  y -= p.y;
  return *this;
}

inline Vector2& Vector2::operator*=(const Vector2& p) {
  x *= p.x;
  y *= p.y;
  return *this;
}

inline Vector2& Vector2::operator/=(const Vector2& p) {
  x /= p.x;
  y /= p.y;
  return *this;
}

inline Vector2& Vector2::operator*=(float s) {
  x = s * x;
  y = s * y;
  return *this;
}

inline Vector2 Vector2::operator+(const Vector2& p) const { return Vector2(x + p.x, y + p.y); }
inline Vector2 Vector2::operator-(const Vector2& p) const { return Vector2(x - p.x, y - p.y); }
inline Vector2 Vector2::operator*(const Vector2& p) const { return Vector2(x * p.x, y * p.y); }
inline Vector2 Vector2::operator/(const Vector2& p) const { return Vector2(x / p.x, y / p.y); }
inline Vector2 Vector2::operator*(float s) const { return Vector2(s * x, s * y); }

inline int Vector2::operator==(const Vector2& p) const { return (x == p.x && y == p.y) ? 1 : 0; }
inline int Vector2::operator!=(const Vector2& p) const { return (x != p.x && y != p.y) ? 1 : 0; }

inline void Vector2::set(float x_, float y_) {
  x = x_;
  y = y_;
}

inline void Vector2::assign(const Vector2& p) {
  x = p.x;
  y = p.y;
}

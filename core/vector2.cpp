#include "core/vector2.h"

#include <cmath>

// Each stored component is one float result of double arithmetic on float operands.
// For a single +, -, * or / that is the same bits as the float operation, so only the
// compound expressions below spell out their double intermediates.

Vector2::Vector2() : x(0.0f), y(0.0f) {}
Vector2::Vector2(float x_, float y_) : x(x_), y(y_) {}
Vector2::Vector2(const Vector2& p) : x(p.x), y(p.y) {}
Vector2::~Vector2() {}

Vector2 Vector2::operator=(const Vector2& p) {
  x = p.x;
  y = p.y;
  return Vector2(x, y);
}

Vector2& Vector2::operator+=(const Vector2& p) {
  x += p.x;
  y += p.y;
  return *this;
}

Vector2& Vector2::operator-=(const Vector2& p) {
  x -= p.x;
  y -= p.y;
  return *this;
}

Vector2& Vector2::operator*=(const Vector2& p) {
  x *= p.x;
  y *= p.y;
  return *this;
}

Vector2& Vector2::operator/=(const Vector2& p) {
  x /= p.x;
  y /= p.y;
  return *this;
}

Vector2& Vector2::operator*=(float s) {
  x = s * x;
  y = s * y;
  return *this;
}

Vector2 Vector2::operator+(const Vector2& p) const { return Vector2(x + p.x, y + p.y); }
Vector2 Vector2::operator-(const Vector2& p) const { return Vector2(x - p.x, y - p.y); }
Vector2 Vector2::operator*(const Vector2& p) const { return Vector2(x * p.x, y * p.y); }
Vector2 Vector2::operator/(const Vector2& p) const { return Vector2(x / p.x, y / p.y); }
Vector2 Vector2::operator*(float s) const { return Vector2(s * x, s * y); }

Vector2 Vector2::operator/(float s) const {
  const float r = float(1.0 / double(s));
  return Vector2(r * x, r * y);
}

int Vector2::operator==(const Vector2& p) const { return (x == p.x && y == p.y) ? 1 : 0; }
int Vector2::operator!=(const Vector2& p) const { return (x != p.x && y != p.y) ? 1 : 0; }

void Vector2::set(float x_, float y_) {
  x = x_;
  y = y_;
}

void Vector2::assign(const Vector2& p) {
  x = p.x;
  y = p.y;
}

float Vector2::length() const {
  // The sum of squares is rounded to float before the root.
  const float q = float(double(x) * x + double(y) * y);
  return float(std::sqrt(double(q)));
}

void Vector2::normalize() {
  const float l = length();
  if (l == 0.0f) return;
  const float r = float(1.0 / double(l));
  x = r * x;
  y = r * y;
}

float dot(const Vector2& a, const Vector2& b) { return float(double(a.x) * b.x + double(a.y) * b.y); }

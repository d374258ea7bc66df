#include "core/vector2.h"

#include <cmath>

// Each stored component is one float result of double arithmetic on float operands; the
// compound expressions here spell out their double intermediates.

Vector2 Vector2::operator/(float s) const {
  const float r = float(1.0 / double(s));
  return Vector2(r * x, r * y);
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

#pragma once
// The processor's approximate reciprocal and reciprocal square root differ in their
// low bits between vendors; these are the exactly rounded values instead, so every
// machine computes the same pictures (well within the approximations' 1.5 x 2^-12).
#include <cmath>

namespace veltrana {

inline float approximate_reciprocal(float value) { return 1.0f / value; }
inline float approximate_reciprocal_sqrt(float value) { return 1.0f / std::sqrt(value); }

}  // namespace veltrana

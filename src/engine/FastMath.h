#pragma once

// Small numeric helpers for the per-sample paths of the master chain.
namespace fastmath
{
// tanh for float as an odd rational function (degree 13 over 6) on |x| <= 7.9053, where tanh
// rounds to +-1 in float. Absolute error below 4e-7 everywhere, |result| <= 1, and the plain
// arithmetic lets the compiler vectorise loops that std::tanh would keep scalar.
// NaN stays NaN; callers keep their inputs finite.
inline float tanh (float x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    x = x > limit ? limit : (x < -limit ? -limit : x);
    const float x2 = x * x;

    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;

    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    return x * p / q;
}
} // namespace fastmath

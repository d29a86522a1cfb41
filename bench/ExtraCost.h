#pragma once
// What a call costs beyond a cheaper call it contains, from paired timings,
// told apart from the noise. The measured call does all the baseline's work
// and more, so it cannot truly cost less; a difference at or below zero is
// the machine's noise (another process, a migration, a cache), never a
// figure. Platform-free: the benchmark prints it, the native tests check it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

struct ExtraCost {
    enum class Verdict {
        Measured,   // the whole interval is above zero: `median` is the figure
        BelowNoise  // the interval reaches zero or below: at most `high`, if anything
    };
    Verdict verdict = Verdict::BelowNoise;
    double median = 0;
    // The median's 95% interval, from the samples' order statistics: no
    // assumption about the shape of the noise, which on a busy machine is
    // anything but normal.
    double low = 0;
    double high = 0;
};

// Each difference is one pair of batches: the measured call's time per
// call minus the baseline's, taken side by side so that drift cancels.
inline ExtraCost ExtraCostOf(std::vector<double> differences)
{
    ExtraCost cost;
    const std::size_t n = differences.size();
    if (n == 0) return cost;
    std::sort(differences.begin(), differences.end());
    cost.median = n % 2 ? differences[n / 2] : (differences[n / 2 - 1] + differences[n / 2]) / 2;
    // The ranks j and k (from 1) with P(x(j) <= median <= x(k)) >= 95% under
    // the binomial's normal approximation: n/2 -+ 1.96 * sqrt(n) / 2. Fewer
    // than six samples give their whole range, which holds the median less
    // often than that: never a figure.
    const double half = 0.98 * std::sqrt(static_cast<double>(n));
    const double j = std::floor(n / 2.0 - half);
    const double k = std::ceil(n / 2.0 + 1 + half);
    cost.low = differences[static_cast<std::size_t>(std::max(1.0, j)) - 1];
    cost.high = differences[static_cast<std::size_t>(std::min(static_cast<double>(n), k)) - 1];
    cost.verdict = n >= 6 && cost.low > 0 ? ExtraCost::Verdict::Measured : ExtraCost::Verdict::BelowNoise;
    return cost;
}

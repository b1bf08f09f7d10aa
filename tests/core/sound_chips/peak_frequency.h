// Pitch measurement shared by the sound chip tests.
#ifndef VANTREL_TEST_PEAK_FREQUENCY_H
#define VANTREL_TEST_PEAK_FREQUENCY_H

#include <cmath>
#include <vector>

// Frequency of the strongest component between lo and hi in samples taken at rate
// (Hann window, scan in steps of 0.05 %).
template <typename Sample> double peak_frequency(const std::vector<Sample> &x, double rate, double lo, double hi)
{
    const double pi = 3.14159265358979323846;
    size_t n = x.size();
    std::vector<double> w(n);
    for (size_t i = 0; i < n; i++) w[i] = x[i] * (0.5 - 0.5 * std::cos(2 * pi * i / (n - 1)));
    double best_f = lo, best = -1;
    for (double f = lo; f <= hi; f *= 1.0005) {
        // Goertzel recurrence: the power of one DFT bin at f.
        double k = 2 * std::cos(2 * pi * f / rate), s1 = 0, s2 = 0;
        for (size_t i = 0; i < n; i++) {
            double s0 = w[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double p = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (p > best) {
            best = p;
            best_f = f;
        }
    }
    return best_f;
}

#endif

// One channel of a three-band equaliser: two four-pole low-pass chains split the
// signal at the two crossover frequencies.
#ifndef VANTREL_EQUALIZER_H
#define VANTREL_EQUALIZER_H

struct Equalizer3Band {
    double lf;                      // low crossover coefficient
    double f1p0, f1p1, f1p2, f1p3;  // poles of the low chain
    double hf;                      // high crossover coefficient
    double f2p0, f2p1, f2p2, f2p3;  // poles of the high chain
    double sdm1, sdm2, sdm3;        // input 1, 2 and 3 samples ago
    double lg, mg, hg;              // band gains, 1.0 unchanged
};

void equalizer_init(Equalizer3Band *channel, int low_freq, int high_freq, int sample_rate);
double equalizer_process(Equalizer3Band *channel, int sample);

#endif

// Three-band equaliser.
#include "equalizer.h"

#include <cmath>
#include <cstring>

// Splits a signal into low, middle and high bands and adds them up again with a gain each. The
// middle band is what the other two leave of the input, so with gains of 1.0 the bands restore it,
// apart from rounding. Each channel needs its own state, set up once and then fed sample by
// sample.
static const double kPi = 3.14159265358979323846;

namespace {

// Added in the first pole of each chain to keep the values away from denormals.
const double kTiny = 1.0 / 4294967295.0;

}  // namespace

void equalizer_init(Equalizer3Band *channel, int low_freq, int high_freq, int sample_rate)
{
    memset(channel, 0, sizeof *channel);
    channel->lg = channel->mg = channel->hg = 1.0;
    // Leaves both coefficients at 0 instead of dividing by zero.
    if (sample_rate <= 0) return;
    channel->lf = 2.0 * sin(kPi * (double)low_freq / (double)sample_rate);
    channel->hf = 2.0 * sin(kPi * (double)high_freq / (double)sample_rate);
}

double equalizer_process(Equalizer3Band *e, int sample)
{
    double x = (double)sample;
    e->f1p0 += e->lf * (x - e->f1p0) + kTiny;
    e->f1p1 += e->lf * (e->f1p0 - e->f1p1);
    e->f1p2 += e->lf * (e->f1p1 - e->f1p2);
    e->f1p3 += e->lf * (e->f1p2 - e->f1p3);
    double low = e->f1p3;
    e->f2p0 += e->hf * (x - e->f2p0) + kTiny;
    e->f2p1 += e->hf * (e->f2p0 - e->f2p1);
    e->f2p2 += e->hf * (e->f2p1 - e->f2p2);
    e->f2p3 += e->hf * (e->f2p2 - e->f2p3);
    // Uses the input of three calls ago, so the history below may shift only after this.
    double high = e->sdm3 - e->f2p3;
    double mid = x - (high + low);
    e->sdm3 = e->sdm2;
    e->sdm2 = e->sdm1;
    e->sdm1 = x;
    return trunc(low * e->lg + mid * e->mg + high * e->hg);
}

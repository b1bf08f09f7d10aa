// Stereo band-limited step buffer: sound sources place amplitude steps at input-clock
// times; reading integrates them into 16-bit stereo samples at the output rate.
#ifndef VANTREL_BANDBUF_H
#define VANTREL_BANDBUF_H

#include <cstdint>

struct BandLimitedBuffer {
    uint64_t factor;          // output samples per input clock, 52 fraction bits
    uint64_t offset;          // read position of input time 0, 52 fraction bits
    int32_t size;             // capacity in output samples
    int32_t integrator_left;  // running sums of the read side, 15 fraction bits
    int32_t integrator_right;
    int32_t *left;  // derivative of the signal, size + 18 entries each
    int32_t *right;
};

// Kernel rows: 33 phases of the first half of the band-limited step.
extern const int16_t bandbuf_kernel[33][8];

BandLimitedBuffer *bandbuf_create(int32_t size);
void bandbuf_destroy(BandLimitedBuffer *buffer);
void bandbuf_set_rates(BandLimitedBuffer *buffer, double clock_rate, double sample_rate);
void bandbuf_clear(BandLimitedBuffer *buffer);
uint32_t bandbuf_clocks_for(const BandLimitedBuffer *buffer, int32_t samples);
void bandbuf_advance(BandLimitedBuffer *buffer, uint32_t clocks);
int32_t bandbuf_samples_avail(const BandLimitedBuffer *buffer);
int32_t bandbuf_read_stereo(BandLimitedBuffer *buffer, int16_t *out, int32_t count);
int32_t bandbuf_mix_stereo(BandLimitedBuffer *main, BandLimitedBuffer *const *extras, int extra_count, int16_t *out,
                           int32_t count);
// A step at an input-clock time, band-limited or linear; sound sources reach them through
// the host's run-ahead counting (host.h).
int bandbuf_add_delta(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right);
int bandbuf_add_delta_linear(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right);

#endif

// A band-limited buffer stand-in: each buffer hands back the samples queued into it.
#include <algorithm>
#include <deque>
#include <map>

#include "core_fakes.h"
#include "sound_chips/bandbuf.h"

// Replaces the band-limited buffer with a plain sample queue per buffer, held in a map keyed by
// the buffer's address. Tests queue interleaved samples; reading and mixing take them from the
// front and get 0 once a queue is empty. The globals choose a creation to fail and record what the
// mixer asked for.
int fake_bandbuf_fail_at;
int fake_bandbuf_live;
double fake_bandbuf_last_clock;
int fake_bandbuf_last_extras;
int fake_bandbuf_created;

namespace {

std::map<const BandLimitedBuffer *, std::deque<int16_t>> queued;

int16_t take(BandLimitedBuffer *b)
{
    auto &q = queued[b];
    if (q.empty()) return 0;
    int16_t v = q.front();
    q.pop_front();
    return v;
}
}  // namespace

void fake_bandbuf_queue(BandLimitedBuffer *buffer, const std::vector<int16_t> &interleaved)
{
    auto &q = queued[buffer];
    q.insert(q.end(), interleaved.begin(), interleaved.end());
}

BandLimitedBuffer *bandbuf_create(int32_t size)
{
    // Counts before comparing, so the first creation is number 1 and a setting of 0 fails none.
    if (++fake_bandbuf_created == fake_bandbuf_fail_at) return nullptr;
    BandLimitedBuffer *b = new BandLimitedBuffer();
    b->size = size;
    fake_bandbuf_live++;
    return b;
}

void bandbuf_destroy(BandLimitedBuffer *buffer)
{
    // Otherwise a later buffer at the same address would inherit these samples.
    queued.erase(buffer);
    delete buffer;
    fake_bandbuf_live--;
}

void bandbuf_set_rates(BandLimitedBuffer *, double clock_rate, double) { fake_bandbuf_last_clock = clock_rate; }
void bandbuf_clear(BandLimitedBuffer *buffer) { queued[buffer].clear(); }

int32_t bandbuf_read_stereo(BandLimitedBuffer *buffer, int16_t *out, int32_t count)
{
    for (int32_t i = 0; i < count * 2; i++) out[i] = take(buffer);
    return count;
}

int32_t bandbuf_mix_stereo(BandLimitedBuffer *main, BandLimitedBuffer *const *extras, int extra_count, int16_t *out,
                           int32_t count)
{
    fake_bandbuf_last_extras = extra_count;
    for (int32_t i = 0; i < count * 2; i++) {
        // Summed in 32 bits, so only the final total is clamped.
        int32_t v = take(main);
        for (int e = 0; e < extra_count; e++) v += take(extras[e]);
        out[i] = (int16_t)std::clamp(v, -32768, 32767);
    }
    return count;
}

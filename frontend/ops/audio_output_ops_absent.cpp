/*
 * Gives the sound output a table with no device behind it: blocks are dropped, the queue stays at
 * 0, and a reset puts this table back.
 */
#include "ops/audio_output_ops.h"

#include "ops/absent.h"

namespace {

void write_none(const int16_t *, int) {}

constexpr AudioOutputOps absent(void)
{
    AudioOutputOps o{};
    o.queued_blocks = absent_zero;
    o.write = write_none;
    o.flush = absent_nothing;
    o.device_lost = absent_zero;
    o.device_stalled = absent_zero;
    // 0 reports that no device opened.
    o.reopen = absent_zero;
    o.reconfigure = absent_nothing;
    o.effects_apply = absent_nothing;
    o.rate = absent_zero;
    return o;
}

}  // namespace

AudioOutputOps audio_output_ops = absent();

void audio_output_ops_reset(void) { audio_output_ops = absent(); }

// Entry points the machine core and the shell call around the Mega Drive cartridge:
// the add-on sound buffers and the frame's add-on sound.
#include "cart_entry.h"

#include "audio_mix.h"
#include "md_cart.h"
#include "mp3_cart.h"
#include "sound_chips/bandbuf.h"

bool cart_create_cd_buffers(void) {
    CoreAudioState& a = core_audio_state;
    if (a.buffers[1] || a.buffers[2])
        return true;
    if (a.sample_rate <= 0)
        return false;
    BandLimitedBuffer* pcm = bandbuf_create(a.sample_rate / 10);
    BandLimitedBuffer* cdda = bandbuf_create(a.sample_rate / 10);
    if (!pcm || !cdda) {
        if (pcm)
            bandbuf_destroy(pcm);
        if (cdda)
            bandbuf_destroy(cdda);
        return false;
    }
    bandbuf_clear(pcm);
    bandbuf_clear(cdda);
    a.buffers[1] = pcm;
    a.buffers[2] = cdda;
    core_audio_set_rates(a.sample_rate, a.frame_rate);
    return true;
}

int addon_audio_init(int32_t rate, double fps) {
    const int result = core_audio_init(rate, fps);
    if (result < 0)
        return result;
    if (md_cart.special & CART_SPECIAL_MEGASD)
        cart_create_cd_buffers();
    // core_audio_init frees every buffer: the soundtrack cartridge's is made again, or its
    // music would fall silent after the first change of output rate.
    if ((md_cart.special & CART_SPECIAL_MP3) && mp3_cart_create_buffer())
        mp3_cart_set_rate(rate);
    return result;
}

void addon_audio_update(int samples) {
    if (md_cart.special & CART_SPECIAL_MP3)
        mp3_cart_update(samples);
}

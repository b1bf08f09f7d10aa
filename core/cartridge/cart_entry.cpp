// Entry points the machine core and the shell call around the Mega Drive cartridge: the
// cartridge wrappers, the add-on sound buffers and the frame's add-on sound, and what the
// Mega CD reaches of a cartridge in its slot. Each runs the plain hardware first and
// then, for Paprium, the controller's additions.
#include "cart_entry.h"

#include <cstring>

#include "backup_ram.h"
#include "base/machine_globals.h"
#include "cart_machine.h"
#include "cd_hw/cart_port.h"
#include "eeprom.h"
#include "md_cart.h"
#include "megasd.h"
#include "mp3_cart.h"
#include "paprium.h"
#include "sound_chips/bandbuf.h"

void mdcart_init(void)
{
    // A soundtrack track left open by the last game is closed before the next set-up.
    mp3_cart_reset();
    mdcart_hw_init();
    if (paprium_is_active()) {
        paprium_install();
        spi_eeprom_init();
    }
}

void mdcart_reset(int hard)
{
    mdcart_hw_reset(hard);
    if (paprium_is_active()) {
        paprium_install();
        paprium_load_kept_tracks();
    }
}

uint32_t mdcart_state_size(void)
{
    return mdcart_hw_state_size() + (paprium_is_active() ? uint32_t(PAPRIUM_BLOCK_BYTES) : 0u);
}

uint32_t mdcart_save_state(uint8_t *buffer)
{
    uint32_t size = mdcart_hw_save_state(buffer);
    if (paprium_is_active()) size += paprium_save_state(buffer + size);
    return size;
}

uint32_t mdcart_load_state(const uint8_t *buffer, uint32_t length)
{
    if (!buffer || length < mdcart_state_size()) return 0;
    uint32_t size = mdcart_hw_load_state(buffer, length);
    if (size && paprium_is_active()) {
        const uint32_t used = paprium_load_state(buffer + size, length - size);
        if (!used) return 0;
        size += used;
    }
    return size;
}

namespace {

void clear_backup_ram(void) { std::memset(&backup_ram, 0, sizeof backup_ram); }

// The MegaSD plays the CD audio of the frame in the drive's stead.
int megasd_drive_audio(int clocks)
{
    if (!(md_cart.special & CART_SPECIAL_MEGASD)) return 0;
    megasd_update_audio(clocks);
    return 1;
}

}  // namespace

const McdCartHooks mcd_cart_hooks = {
    mdcart_init, clear_backup_ram, mdcart_state_size, mdcart_save_state, mdcart_load_state, megasd_drive_audio,
};

bool cart_create_cd_buffers(void)
{
    CoreAudioState &a = core_audio_state;
    if (a.buffers[1] || a.buffers[2]) return true;
    if (a.sample_rate <= 0) return false;
    BandLimitedBuffer *pcm = bandbuf_create(a.sample_rate / 10);
    BandLimitedBuffer *cdda = bandbuf_create(a.sample_rate / 10);
    if (!pcm || !cdda) {
        if (pcm) bandbuf_destroy(pcm);
        if (cdda) bandbuf_destroy(cdda);
        return false;
    }
    bandbuf_clear(pcm);
    bandbuf_clear(cdda);
    a.buffers[1] = pcm;
    a.buffers[2] = cdda;
    cart_machine_hooks.set_audio_rates(a.sample_rate, a.frame_rate);
    return true;
}

int addon_audio_init(int32_t rate, double fps)
{
    const int result = cart_machine_hooks.init_audio(rate, fps);
    if (result < 0) return result;
    if (md_cart.special & CART_SPECIAL_MEGASD) cart_create_cd_buffers();
    // core_audio_init frees every buffer: the soundtrack cartridge's is made again, or its
    // music would fall silent after the first change of output rate.
    if ((md_cart.special & CART_SPECIAL_MP3) && mp3_cart_create_buffer()) mp3_cart_set_rate(rate);
    if (paprium_is_active() && mp3_cart_create_buffer()) bandbuf_set_rates(core_audio_state.buffers[3], 48000, rate);
    return result;
}

void addon_audio_update(int samples)
{
    if (paprium_is_active()) paprium_mix(samples);
    else if (md_cart.special & CART_SPECIAL_MP3) mp3_cart_update(samples);
}

// The systems that stand on the machine, as the machine reaches them: the Mega CD, the
// 32X, the Master System family, the Pico and the cartridge hardware each fill their group
// of LumoSystems when the library starts (LumoBindSystems, lumo_host.h, which LumoInit
// calls first), so that nothing of the machine includes them. The machine calls a group
// where it ran that system before: at start-up, power-on, reset, a load, a state, a frame,
// a line or the picture's set-up, never on a memory access.
#pragma once

#include <cstdint>

struct LmFile;

// The 32X's save-state chunks (the Mega CD's are 12-23, 50-53 and 57).
enum : int {
    P32X_CHUNK_FIRST = 26,
    P32X_CHUNK_LAST = 39,
};

// The Pico's hardware record, saved whole.
enum : uint32_t { PICO_HW_STATE_SIZE = 152 };

// The Mega CD (systems/mcd*).
struct LumoMCDHooks {
    void (*init)(void);
    void (*exit)(void);  // closes the disc and unmaps the block
    void (*power)(void);
    void (*reset)(void);  // the PCM window's bank, whenever the block exists
    void (*prepare)(void);
    void (*frame)(void);  // the cycle bases, then the frame with the sub 68000 interleaved
    void (*mem_setup)(void);
    // Makes the block with the boot ROM (16-bit host words): 0, or -1 with nothing made.
    int (*create)(const uint16_t *bios, uint32_t size);
    bool (*made)(void);
    // The main 68000 for a slice of a line with the sub 68000 beside it; the sub 68000
    // brought to a main 68000 time.
    void (*run_cpus)(int cycles);
    int32_t (*sync_sub)(uint32_t m68k_target);
    // A VDP DMA source in the Mega CD's memories: MCD_DMA_WINDOW (base, byte mask and
    // the source word address in *source), MCD_DMA_CELL_VIEW (the 1M bank, read through
    // lmcd_cell_address), else 0.
    int (*dma_window)(uint32_t src_byte, uint32_t *source, const uint16_t **base, uint32_t *mask);
    // The frame's PCM and CD audio added into the 32-bit mix.
    void (*sound)(int32_t *buffer, int length, int stereo);
    // Discs: a cue sheet's or CHD's first track (its path and type), the image opened, the
    // drive started on it with its sector size, the drive emptied.
    int (*first_track)(const char *path, int chd, char **track, int *type);
    int (*disc_open)(const char *path, int type);
    void (*disc_load)(int sector_size);
    void (*disc_unload)(void);
    // The PCM chip for the VGM player: its wave RAM and window bank (NULL without the
    // block), a register write.
    uint8_t *(*pcm_ram)(void);
    uint8_t *(*pcm_bank)(void);
    void (*pcm_write)(uint32_t reg, uint32_t value);
    // Save states: every chunk written through write_chunk (0, or -1 when a write failed);
    // the whole-stream check (1 read it, 0 not the Mega CD's, -1 refuse the stream); a chunk
    // read; before the first chunk and after the last one of a load.
    int (*state_save)(uint8_t *work, void *stream);
    int (*chunk_check)(int id, uint32_t length, uint32_t offset);
    void (*chunk_load)(int id, const uint8_t *data, uint32_t length);
    void (*load_begin)(void);
    void (*loaded)(void);
};
enum : int { MCD_DMA_WINDOW = 1, MCD_DMA_CELL_VIEW = 2 };

// The 32X (32x/).
struct Lumo32xHooks {
    void (*power)(void);
    void (*reset)(void);
    void (*prepare)(void);
    void (*frame)(void);
    void (*unload)(void);  // off, and its memory block released
    // Both SH-2s brought to a 68000 time of the frame (each line).
    void (*sync_sh2s)(uint32_t m68k_target);
    // The system registers at $A15100-$A1513F as the Mega Drive sees them before the 32X
    // runs: the words, and a byte or word written to register byte o (0-0x3F).
    uint16_t *regs;
    void (*window_write8)(uint32_t o, uint32_t d);
    void (*window_write16)(uint32_t o, uint32_t d);
    // The picture: the output format the Mega Drive's lines take, the host's buffer.
    void (*set_out_format)(int which);
    void (*set_out_buf)(void *buf, int stride);
    // The frame's PWM added into the 32-bit mix.
    void (*sound)(int32_t *buffer, int length, int stereo);
    // Save states: every chunk written (0, or -1); a chunk's length check and its load;
    // before the first chunk; the 32X off when a load held none of its chunks; the memories
    // and maps after the chunks, the rest after the CPUs' records.
    int (*state_save)(uint8_t *work, void *stream);
    int (*chunk_check)(int id, uint32_t length);
    void (*chunk_load)(int id, const uint8_t *data, uint32_t length);
    void (*load_begin)(void);
    void (*shutdown)(void);
    void (*mem_loaded)(void);
    void (*loaded)(void);
};

// The Master System family (systems/sms*).
struct LumoMSHooks {
    void (*power)(void);  // clears the machine and ends in its reset
    void (*reset)(void);
    void (*prepare)(void);
    void (*frame)(void);
    void (*mem_setup)(void);
    void (*close_tape)(void);
    // The picture: the 8-bit palette converted, the output format followed.
    void (*update_palette)(void);
    void (*set_out_format)(int which);
    // Save states: the machine's chunks the family writes (at most 10 ids), the 8-bit
    // block and the FM unit's chunk read, after the last chunk.
    int (*state_chunks)(int ids[10]);
    int (*state_chunk_load)(const uint8_t *data, uint32_t length);
    void (*fm_chunk_load)(void);
    void (*loaded)(void);
};

// The Sega Pico (systems/pico*).
struct LumoPicoHooks {
    void (*init)(void);  // its hooks and its map over the Mega Drive's
    int (*irq_ack)(int level);
    // The speech decoder: its interrupt level and queue, its output (count samples into
    // buf, or only the time with NULL), the output rate changed.
    int (*pcm_irq_level)(void);
    int (*pcm_queue_count)(void);
    void (*pcm_update)(int16_t *buf, int count, int stereo);
    void (*pcm_rerate)(void);
    // Save states: the decoder's and the hardware record's chunks.
    uint32_t (*pcm_save)(uint8_t *out);
    int (*pcm_load)(const uint8_t *data, uint32_t length);
    uint32_t (*hw_save)(uint8_t *out);
    int (*hw_load)(const uint8_t *data, uint32_t length);
};

// The cartridge hardware beyond ROM (systems/carthw*, svp).
typedef void (*CarthwStartup)(void);
struct LumoCarthwHooks {
    // The start-up for a cartridge database "hw" name, or NULL for a name no module has.
    CarthwStartup (*startup_of)(const char *hw);
    void (*ssf2_startup)(void);  // a large image without a database entry
    void (*svp_startup)(void);
};

struct LumoSystemHooks {
    LumoMCDHooks mcd;
    Lumo32xHooks p32x;
    LumoMSHooks ms;
    LumoPicoHooks pico;
    LumoCarthwHooks carthw;
};
extern LumoSystemHooks LumoSystems;

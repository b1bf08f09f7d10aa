// The library's sound: the frame's buffers and levels, the set-up for an output rate, the
// catch-up of each source to a write's time and the frame's render and mix.
#pragma once

#include <cstdint>

#include "sn76496.h"
#include "ym2612.h"
#include "ym2612_port.h"

enum {
    LSND_BUFFER_WORDS = 2166,  // 1,083 stereo samples
    LSND_OUT_SAMPLES = 1065,   // the host's output buffer
    PWM_TMP_WORDS = 16384,
    CDDA_BUFFER_BYTES = 4608,
    YM_STATE3_SIZE = 683,
};

typedef int (*LsndFMSource)(int32_t *buffer, int length, int stereo, int is_buf_empty);
typedef void (*LsndFold)(int16_t *out, const int32_t *mix, int count);

extern int32_t LsndBuffer[LSND_BUFFER_WORDS];
extern LsndFMSource LsndFMUpdate;
extern LsndFold LsndMix_32_to_16;
extern int32_t vtrl_fm_pct, vtrl_psg_pct, vtrl_pwm_pct;
extern int32_t pwm_tmp[PWM_TMP_WORDS];
extern uint8_t cdda_out_buffer[CDDA_BUFFER_BYTES];
extern struct Resampler *ym2413_resampler;
extern int ymclock, ymrate, ymopts;

struct Ym2413Unit {
    int32_t clock, rate;
};
extern Ym2413Unit *opll;

void LsndInit(void);
void LsndExit(void);
void LsndRerate(int preserve_state);
void LsndReset(void);
void LsndClear(void);
void LsndStartFrame(void);
// Catch-ups to a Z80 time of the frame.
void LsndDoPSG(uint32_t z80_cycles);
void LsndDoDAC(uint32_t z80_cycles);
void LsndDoFM(uint32_t z80_cycles);
void LsndDoPCM(uint32_t z80_cycles);
void LsndDoSMSFM(uint32_t z80_cycles);
int LsndRender(int to);
void LsndGetSamples(void);
void LsndGetSamplesMS(void);

Resampler *YMFM_setup_FIR(int inrate, int outrate, int stereo);
int YM2413UpdateFIR(int32_t *buffer, int length, int stereo, int is_buf_empty);
void YM2413_regWrite(uint32_t v);
void YM2413_dataWrite(uint32_t v);
int ym2413_pack_state(uint8_t *buf, int size);
void ym2413_unpack_state(const uint8_t *buf, int size);

// State format 3 of the YM2612 (683 bytes): nothing written (0) into a smaller buffer; a
// broken record is logged and changes nothing.
int YM2612LumoStateSave3(uint8_t *buf, int size);
void YM2612LumoStateLoad3(const uint8_t *buf, int len);
// Format 2: the chip prepared for the replay of an old register image, the internal state
// taken from the image (-1 without "YMSA"), and the whole old-state restore.
void YM2612LumoStateLoad_(void);
int YM2612LumoStateLoad2(int *timer_a, int *timer_b, int *busy);
void ym2612_unpack_state_old(void);

// The sound module on its own: the machine records cleared, a stereo 44.1 kHz NTSC output
// with FM and PSG on, the chips set up as at a reset, the Z80 between slices at a chosen
// time, and helpers that write the YM2612's ports at that time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cz80.h"
#include "lumo.h"
#include "mix.h"
#include "platform_log_capture.h"
#include "lumo_bytes.h"
#include "sound.h"

class SoundTest : public ::testing::Test {
protected:
    std::vector<int16_t> out;
    LogCapture log;

    void SetUp() override
    {
        std::memset(&LumoIn, 0, sizeof LumoIn);
        std::memset(&Lumo, 0, sizeof Lumo);
        LumoIn.option_word = OPT_FM | OPT_PSG | OPT_STEREO;
        LumoIn.sound_rate = 44100;
        out.assign(2 * LSND_OUT_SAMPLES, 0);
        LumoIn.sound_out = out.data();
        vtrl_fm_pct = vtrl_psg_pct = vtrl_pwm_pct = 100;
        vtrl_snd_log = nullptr;
        ymclock = ymrate = ymopts = 0;
        LsndInit();
        rerate(0);
        lumo_ym2612_timers_reset();
        at(0);
    }
    void TearDown() override
    {
        LsndExit();
        LumoIn.sound_out = nullptr;
        vtrl_snd_log = nullptr;
    }
    // LsndRerate with its ratio line kept off the test's output.
    static std::string rerate(int keep)
    {
        ::testing::internal::CaptureStdout();
        LsndRerate(keep);
        return ::testing::internal::GetCapturedStdout();
    }
    // The Z80's present.
    static void at(uint32_t z80_time)
    {
        Lumo.z80_target = z80_time;
        CZ80.icount = 0;
        CZ80.extra_cycles = 0;
    }
    static void port(int p, int v) { ym2612_write_local((uint32_t)p, (uint32_t)v, 1); }
    static void reg(int bank, int r, int v)
    {
        port(bank * 2, r);
        port(bank * 2 + 1, v);
    }
    static uint8_t status(int p = 0) { return ym2612_read_local_z80((uint16_t)p); }
    int logged(const std::string &text) const
    {
        int n = 0;
        for (const CapturedLog &l : LogCapture::lines) n += l.text.find(text) != std::string::npos;
        return n;
    }
};

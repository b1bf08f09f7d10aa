// Whole save states of a running 32X machine through the state format: saved between
// frames during a PWM tone, loaded after the run went on, the next 300 frames give the same
// pictures, SDRAM and 32X record; a state saved during a DREQ transfer still completes it.
#include "lumo32x_fixture.h"

#if defined(LUMO32X_PROGRAMS)

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "draw.h"
#include "sound.h"
#include "state_stream.h"

namespace lumo32x_state_run_test {

uint16_t run_frame[240][320];
int16_t run_sound_out[LSND_OUT_SAMPLES * 2];
std::string run_sound;  // every byte the frames put out

int run_write_sound(int bytes)
{
    run_sound.append(reinterpret_cast<const char *>(run_sound_out), (size_t)bytes);
    return bytes;
}

// What a stretch of frames gave: each frame's picture CRC, the sound, SDRAM at the end.
struct RunRecord {
    std::vector<uint32_t> crcs;
    std::string sound;
    std::vector<uint16_t> sdram;
    std::vector<uint8_t> system;  // the 32X record
};

class X32StateRun : public Lumo32xTest {
protected:
    void TearDown() override
    {
        LumoIn.write_sound = nullptr;
        LumoIn.sound_out = nullptr;
        LumoDrawSetOutBuf(nullptr, 0);
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        run_sound.clear();
        Lumo32xTest::TearDown();
    }
    // The image in, the 32X started, the picture and the sound taken as a host takes them.
    void boot()
    {
        insert();
        LumoLoopPrepare();
        LumoIn.sound_rate = 44100;
        LumoIn.sound_out = run_sound_out;
        LumoIn.write_sound = run_write_sound;
        LsndRerate(0);
    }
    // The picture as a host asks for it once the 32X runs.
    static void take_picture()
    {
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        LumoDrawSetOutBuf(run_frame, sizeof run_frame[0]);
    }
    static RunRecord run(int frames)
    {
        RunRecord r;
        run_sound.clear();
        for (int f = 0; f < frames; f++) {
            std::memset(run_frame, 0, sizeof run_frame);
            LumoFrame();
            r.crcs.push_back((uint32_t)crc32(0, reinterpret_cast<const Bytef *>(run_frame), sizeof run_frame));
        }
        r.sound = run_sound;
        r.sdram.assign(Lumo32xMem->sdram, Lumo32xMem->sdram + sizeof Lumo32xMem->sdram / 2);
        const uint8_t *system = reinterpret_cast<const uint8_t *>(&Lumo32x);
        r.system.assign(system, system + sizeof Lumo32x);
        return r;
    }
};

// The tone of the PWM interrupt on the master, whose handler counts its samples in SDRAM,
// while the 68000 writes a growing colour to the backdrop all through the frame, so every
// frame's picture depends on the exact timing of all three processors.
TEST_F(X32StateRun, StateBetweenFramesOfAToneGivesTheSameNext300Frames)
{
    make_32x_image(0x10000, 0x800, 0, 0x700);
    ASSERT_TRUE(place("x32_pwm_irq_sh2", 0x800));
    put_words(0x200, {
                         0x33FC, 0x0003, 0x00A1, 0x5100,          // move.w #3,$A15100
                         0x33FC, 0x8144, 0x00C0, 0x0004,          // move.w #$8144,$C00004: display on
                         0x7000,                                  // moveq #0,d0
                         0x23FC, 0xC000, 0x0000, 0x00C0, 0x0004,  // move.l #$C0000000,$C00004: CRAM 0
                         0x33C0, 0x00C0, 0x0000,                  // move.w d0,$C00000
                         0x5240,                                  // addq.w #1,d0
                         0x60EC,                                  // bra.s to the move.l
                     });
    boot();
    run(1);
    ASSERT_TRUE(LumoIn.hardware & HW_32X);
    take_picture();
    run(2);  // the tone plays
    int result = -1;
    const std::vector<uint8_t> state = state_stream_save(&result);
    ASSERT_EQ(result, 0);
    const std::vector<int> ids = state_stream_ids(state);
    for (int id = P32X_CHUNK_FIRST; id <= P32X_CHUNK_LAST; id++)
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "chunk " << id;

    const RunRecord whole = run(300);
    ASSERT_TRUE(state_stream_load(state));
    const RunRecord again = run(300);

    // The pictures change from frame to frame; the tone plays and is counted.
    EXPECT_NE(whole.crcs[0], whole.crcs[1]);
    EXPECT_NE(whole.sound.find_first_not_of('\0'), std::string::npos);
    EXPECT_GT(whole.sdram[0x3000 >> 1] << 16 | whole.sdram[(0x3000 >> 1) + 1], 1000u);
    EXPECT_EQ(again.crcs, whole.crcs);
    EXPECT_TRUE(again.sdram == whole.sdram);
    // The load marks the 32X palette for conversion; the blank picture never converts it.
    std::vector<uint8_t> system = again.system;
    system[offsetof(Lumo32xState, pal_dirty)] = whole.system[offsetof(Lumo32xState, pal_dirty)];
    EXPECT_TRUE(system == whole.system);
    // The PWM's FIFO contents, its current outputs and its declick filters are not in the
    // state, so the sound after a load starts from the running machine's; its length and
    // the tone are the same.
    EXPECT_EQ(whole.sound.size(), 300u * 735 * 4);
    EXPECT_EQ(again.sound.size(), whole.sound.size());
    EXPECT_NE(again.sound.find_first_not_of('\0'), std::string::npos);
}

// The 68000 streams 1,024 words through the DREQ FIFO to the master's channel 0 DMA, slowly
// enough to take more than a frame. A state saved while the stream runs, loaded after it finished, gives the same run
// to its end.
TEST_F(X32StateRun, StateDuringADreqTransferCompletesIt)
{
    make_32x_image(0x10000, 0x800, 0, 0x700);
    ASSERT_TRUE(place("x32_dreq_sh2", 0x800));
    ASSERT_TRUE(place("x32_dreq_slow_m68k", 0x200));
    boot();
    int frames = 0;
    while (!(Lumo32x.regs[3] & P32X_DREQ_68S) && frames < 10) {
        LumoFrame();
        frames++;
    }
    ASSERT_NE(Lumo32x.regs[3] & P32X_DREQ_68S, 0) << "after " << frames << " frames";
    const std::vector<uint8_t> state = state_stream_save();
    const uint32_t last_word = (0x1000 >> 1) + 1023;
    EXPECT_EQ(Lumo32xMem->sdram[last_word], 0u);

    frames_until(2, 0x600D, 20);
    ASSERT_EQ(Lumo32x.regs[0x12], 0x600D);
    ASSERT_TRUE(state_stream_load(state));
    EXPECT_NE(Lumo32x.regs[3] & P32X_DREQ_68S, 0);
    EXPECT_EQ(Lumo32xMem->sdram[last_word], 0u);  // the load took the stream back
    const int rest = frames_until(2, 0x600D, 20);
    ASSERT_EQ(Lumo32x.regs[0x12], 0x600D) << "after " << rest << " frames";
    EXPECT_EQ(Lumo32x.regs[0x13], 0u);      // the slave found no mismatch
    EXPECT_EQ(dreq_stream_mismatch(), -1);  // every word, nothing past the count
    EXPECT_EQ(Lumo32x.dreq_fifo_count, 0u);
}

}  // namespace lumo32x_state_run_test

#endif

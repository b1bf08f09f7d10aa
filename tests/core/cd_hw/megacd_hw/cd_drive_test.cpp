// The CD drive's commands and its 75 Hz step on a track table of the test's own (a data
// track 0-750, a pregap, an audio track 900-1,500), and CD audio with the fader and the
// .sub file on a BIN+CUE disc.
#include <cstdio>
#include <cstring>

#include "audio_mix.h"
#include "cd_hw/cd_controller.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/disc_image.h"
#include "config.h"
#include "mcd_fixture.h"
#include "mcd_test_disc.h"

namespace {

class CdDrive : public MegaCdMachine {
protected:
    // The track table is written straight into the global disc image, with no file behind it. The
    // drive is reset last so that it starts from this table and not from an empty one.
    void SetUp() override
    {
        MegaCdMachine::SetUp();
        core_config.cd_latency = 0;
        DiscImage &d = disc_image;
        d.loaded = 1;
        d.sector_size = 2048;
        d.toc.last = 2;
        d.toc.end = 1500;
        d.toc.tracks[0] = DiscTrack{nullptr, nullptr, 0, 0, 750, DISC_TRACK_MODE1, 0, 0};
        d.toc.tracks[1] = DiscTrack{nullptr, nullptr, 0, 900, 1500, DISC_TRACK_AUDIO, 0, 0};
        // The entry after the last track marks the end of the disc; the fast-forward test ends up
        // on this index.
        d.toc.tracks[2].start = 1500;
        cd_drive_reset();
    }
    void TearDown() override
    {
        disc_image = DiscImage{};
        // An empty DiscImage leaves 0 here, so -1 has to be set apart from it.
        disc_image.hunk_number = -1;
        MegaCdMachine::TearDown();
    }
};

// The drive's status registers hold one digit each, in the low four bits.
uint32_t reg(uint32_t offset) { return mcd_reg_byte(offset) & 0xF; }

// The command code and the digits of $44-$49, then the word write to $4A.
void command(uint32_t code, const uint8_t (&digits)[6] = {0, 0, 0, 0, 0, 0})
{
    mcd_sub_reg_write8(0xFF8042, code);
    for (uint32_t i = 0; i < 6; i++) mcd_sub_reg_write8(0xFF8044 + i, digits[i]);
    // This write sends the command, so the code and all six digits must be in place before it.
    mcd_sub_reg_write16(0xFF804A, 0);
}

// A target frame as the digits of its absolute time.
void msf_digits(int32_t frame, uint8_t (&d)[6])
{
    // Absolute time starts 150 frames, two seconds, before frame 0. Frame 900 becomes 1,050, which
    // is 14 seconds of 75 frames and gives the digits 0 0 1 4 0 0.
    const int32_t a = frame + 150;
    const int32_t m = a / 4500, s = a / 75 % 60, f = a % 75;
    const uint8_t v[6] = {(uint8_t)(m / 10), (uint8_t)(m % 10), (uint8_t)(s / 10),
                          (uint8_t)(s % 10), (uint8_t)(f / 10), (uint8_t)(f % 10)};
    std::memcpy(d, v, 6);
}

void play_from(int32_t frame, uint32_t code = 3)
{
    uint8_t d[6];
    msf_digits(frame, d);
    command(code, d);
}

// The bit is set while the drive plays no audio, so false means that sound is on.
bool audio_off(void) { return mcd_reg_high(MCD_REG_CDD_CONTROL) & 1; }

// The inverted low digit of the sum over $38-$40, which the drive must leave in $41. A sum of
// 0x21, for example, gives 0xE.
uint32_t checksum(void)
{
    uint32_t sum = 0;
    for (uint32_t a = 0x38; a <= 0x40; a++) sum += reg(a);
    return ~sum & 0xF;
}

// Sets the control register directly and leaves the write request off: sector headers are decoded,
// but no sector is asked into the buffer.
void decoder_on(void) { megacd_hw.cdc.ctrl0 = CDC_DECEN; }

TEST_F(CdDrive, PlayWithoutLatencyReadsItsFirstFrameOnTheFourthTick)
{
    decoder_on();
    CdDriveState &d = megacd_hw.drive;
    // The play command itself only reports seeking. Tick 1 arrives and leaves a latency of 2,
    // ticks 2 and 3 count it down, and tick 4 reads frame 0 and moves the position to 1.
    play_from(0);
    EXPECT_EQ(reg(0x38), CDD_SEEKING);
    EXPECT_EQ(reg(0x41), 0xEu);
    cd_drive_tick();
    EXPECT_EQ(d.lba, 0);
    EXPECT_EQ(d.status, CDD_PLAYING);
    EXPECT_EQ(d.latency, 2);
    command(0);
    EXPECT_EQ(reg(0x38), CDD_PLAYING) << "a status command already reports playing";
    EXPECT_EQ(reg(0x41), checksum());
    for (int t = 2; t <= 3; t++) {
        cd_drive_tick();
        EXPECT_EQ(d.lba, 0) << "tick " << t;
    }
    EXPECT_EQ(d.latency, 0);
    cd_drive_tick();
    EXPECT_EQ(d.lba, 1);
    const uint8_t header[4] = {0x00, 0x02, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(megacd_hw.cdc.head[0], header, 4), 0) << "frame 0 is 00:02:00, mode 1";
}

TEST_F(CdDrive, PlayingAcrossTheTrackEndKeepsThePregapSilent)
{
    CdDriveState &d = megacd_hw.drive;
    play_from(745);
    // Three ticks use up the start delay, as in the test above; each later tick advances one
    // frame.
    for (int t = 0; t < 3; t++) cd_drive_tick();
    while (d.lba < 750) cd_drive_tick();
    // The index counts from 0, so 1 is the audio track: it becomes current where the data track
    // ends, while the position is still in the pregap.
    EXPECT_EQ(d.index, 1);
    EXPECT_TRUE(audio_off());
    while (d.lba < 900) {
        cd_drive_tick();
        // The tick that brings the position to 900 ends the loop and is left out of the check.
        // Frame 900 itself is read by the tick after the loop, which turns the audio on.
        if (d.lba < 900) {
            ASSERT_TRUE(audio_off()) << "frame " << d.lba;
        }
    }
    cd_drive_tick();
    EXPECT_FALSE(audio_off()) << "audio from the track's start";
    EXPECT_EQ(d.status, CDD_PLAYING);
}

TEST_F(CdDrive, FastForwardPastTheLastTrackEndsTheDisc)
{
    CdDriveState &d = megacd_hw.drive;
    // Only 20 frames are left before the end at 1,500, so a single scanning step goes past it.
    play_from(1480, 4);
    for (int t = 0; t < 3; t++) cd_drive_tick();
    command(8);
    EXPECT_EQ(reg(0x38), CDD_SCANNING);
    cd_drive_tick();
    EXPECT_EQ(d.status, CDD_END_OF_DISC);
    // The position is held at the end of the disc, however far the step would have reached.
    EXPECT_EQ(d.lba, 1500);
    EXPECT_EQ(d.index, 2);
    EXPECT_TRUE(audio_off());
}

struct TrackStartCase {
    const char *name;
    uint8_t track;
    uint32_t type;
    uint8_t msf[6];
    uint32_t units;
};

TEST_F(CdDrive, TrackStartReportAndItsRefusals)
{
    // Frame 0 is 00:02:00 and frame 900 is 00:14:00. For a data track the tens digit of the frames
    // has 8 added, so its 0 reads as 8. A refused request answers with 0xF and zero digits.
    const TrackStartCase cases[] = {
        {"data_track", 1, 5, {0, 0, 0, 2, 8, 0}, 1},   // 00:02:00, $3E marks data
        {"audio_track", 2, 5, {0, 0, 1, 4, 0, 0}, 2},  // 00:14:00
        {"track_zero", 0, 0xF, {0, 0, 0, 0, 0, 0}, 0},
        {"past_the_last", 3, 0xF, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const TrackStartCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The 5 asks for a track's start; the track number follows as a tens and a units digit.
        command(2, {0, 5, (uint8_t)(c.track / 10), (uint8_t)(c.track % 10), 0, 0});
        EXPECT_EQ(reg(0x39), c.type);
        for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(reg(0x3A + i), c.msf[i]) << "digit " << i;
        EXPECT_EQ(reg(0x40), c.units);
        EXPECT_EQ(reg(0x38), CDD_STOPPED);
        EXPECT_EQ(reg(0x41), checksum());
    }
}

// CD audio from a BIN whose audio track holds one sample value, and its .sub file.
class CdDriveAudio : public MegaCdMachine {};


bool open_bin_cue(bool with_subcode)
{
    const std::vector<uint8_t> bin = mcd_disc_bin(300);
    const std::string bin_path = mcd_temp_path("disc.bin");
    const std::string cue_path = mcd_temp_path("disc.cue");
    // The cue names the BIN without its folder, since both files lie in the same one.
    const std::string cue = mcd_disc_cue(bin_path.substr(bin_path.find_last_of("/\\") + 1));
    if (!mcd_disc_write_file(bin_path, bin.data(), bin.size()) ||
        !mcd_disc_write_file(cue_path, cue.data(), cue.size()))
        return false;
    if (with_subcode) {
        // Frame f: channel P all ones, channel Q's first byte f, the rest zero.
        std::vector<uint8_t> sub((size_t)(bin.size() / 2352) * 96, 0);
        // A frame's 96 bytes are stored channel by channel, 12 bytes each: P fills bytes 0-11 and
        // Q starts at byte 12.
        for (size_t f = 0; f < sub.size() / 96; f++) {
            std::memset(&sub[f * 96], 0xFF, 12);
            sub[f * 96 + 12] = (uint8_t)f;
        }
        // The .sub file shares the disc's base name and must exist before the image is opened
        // below.
        if (!mcd_disc_write_file(mcd_temp_path("disc.sub"), sub.data(), sub.size())) return false;
    }
    uint8_t header[528];
    if (disc_image_open(cue_path.c_str(), header, sizeof header) <= 0) return false;
    cd_drive_reset();
    return true;
}

void start_audio(void)
{
    play_from(MCD_DISC_AUDIO_START);
    // The first frame is read on the fourth tick, which holds only with the latency setting at 0;
    // the callers set that first.
    for (int t = 0; t < 4; t++) cd_drive_tick();
}

TEST_F(CdDriveAudio, FaderRampsOneStepPerSample)
{
    core_config.cd_latency = 0;
    ASSERT_TRUE(open_bin_cue(false));
    start_audio();
    ASSERT_FALSE(audio_off());
    CdDriveState &d = megacd_hw.drive;
    mcd_sub_reg_write16(0xFF8034, 0x0000);
    EXPECT_EQ(d.fader, 0);
    // The volume moves one step for each sample read, so 100 samples take off 100.
    cd_drive_read_audio(100);
    EXPECT_EQ(d.volume, CDD_FULL_VOLUME - 100);
    mcd_sub_reg_write16(0xFF8034, 0x2000);  // 0x200, half volume
    EXPECT_EQ(d.fader, 0x200);
    // The new target is still below the current volume, so the ramp goes on downwards from where
    // it was.
    cd_drive_read_audio(50);
    EXPECT_EQ(d.volume, CDD_FULL_VOLUME - 150);
    mcd_sub_reg_write16(0xFF8034, 0x0000);
    // More samples than steps remain, so the volume must stop at the target and not run below it.
    cd_drive_read_audio(2000);
    EXPECT_EQ(d.volume, 0) << "faded out over volume samples";
}

TEST_F(CdDriveAudio, SubcodeFillsTheBufferAndRaisesLevelSix)
{
    core_config.cd_latency = 0;
    ASSERT_TRUE(open_bin_cue(true));
    mcd_sub_reg_write8(0xFF8033, 1 << 6);
    start_audio();
    // The ticks that started the audio may have raised requests of their own; cleared here, level
    // 6 can only come from the next tick.
    megacd_hw.irq_pending = 0;
    const uint32_t pointer = mcd_reg_low(MCD_REG_SUBCODE_POINTER);
    // Taken before the tick, because the tick reads this frame and then moves the position on.
    const int32_t frame = megacd_hw.drive.lba;
    cd_drive_tick();
    EXPECT_TRUE(megacd_hw.irq_pending & (1 << 6));
    const uint32_t now = mcd_reg_low(MCD_REG_SUBCODE_POINTER);
    // Each frame adds 98 bytes to a 128-byte ring: from 0 the pointer goes to 98, then to 196 &
    // 0x7E = 68.
    EXPECT_EQ(now, (pointer + 98) & 0x7E);
    // Symbols 0-7 carry channel P (bit 7) and the bits of Q's first byte (bit 6).
    const uint16_t first = megacd_hw.regs[MCD_REG_SUBCODE + now / 2];
    const uint32_t q = (uint32_t)frame & 0xFF;
    // Each symbol takes bit 7 from P, which is all ones, and bit 6 from the next bit of Q, highest
    // first. For frame 100, 0x64, the top two bits are 0 and 1, so the word is 0x80C0.
    const uint16_t want = (uint16_t)((0x80 | ((q >> 7) & 1) << 6) << 8 | (0x80 | ((q >> 6) & 1) << 6));
    EXPECT_EQ(first, want);
}

}  // namespace

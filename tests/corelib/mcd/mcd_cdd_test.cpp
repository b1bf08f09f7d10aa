// The CD drive on a three-track disc: read and seek timing, the status report and the
// table-of-contents queries with their checksum, the transport commands, playing and
// scanning across tracks, unloading, and positions from a state.
#include "mcd_fixture.h"

#include <cstring>

#include "lumo_bytes.h"
#include "media.h"
#include "sound.h"
#include "test_cases.h"

namespace mcd_cdd_test {

// The checksum is the low four bits of the inverted sum of the nine digits. For 1 0 0 0 1 8 3 4 0
// the sum is 17, or 0x11, which gives 0x0E.
uint8_t want_checksum(const uint8_t *r)
{
    uint32_t sum = 0;
    for (int i = 0; i < 9; i++) sum += r[i];
    return (uint8_t)(~sum & 0x0F);
}

// A command's time parameters for disc sector t (absolute time t + 150).
std::vector<uint8_t> time_of(uint8_t code, int32_t t)
{
    // There are 75 frames to a second and 4500 to a minute. Sector 1234 becomes 1384, which is 0
    // minutes, 18 seconds and 34 frames, sent as single decimal digits.
    int32_t f = t + 150;
    int m = f / 4500, s = (f / 75) % 60, fr = f % 75;
    return {code,
            0,
            (uint8_t)(m / 10),
            (uint8_t)(m % 10),
            (uint8_t)(s / 10),
            (uint8_t)(s % 10),
            (uint8_t)(fr / 10),
            (uint8_t)(fr % 10)};
}

// A read waits 11 ticks plus one for each full 2250 sectors of distance either way: 5000 away
// gives 11 + 2 = 13. If a seek is still waiting, its ticks replace the 11, so 5 + 1 = 6. A plain
// seek has no base and ignores the earlier wait. The distance runs to the target itself, not to
// the place three sectors before it.
struct SeekCase {
    const char *name;
    uint8_t code;
    int32_t from, target;
    uint32_t busy;  // ticks of an earlier seek still to wait
    uint32_t latency;
    // This is the track where the drive lands, counted from 0; 3 is the lead-out.
    int index;
    uint8_t status;
};
VANTREL_PRINT_CASE_BY_NAME(SeekCase)

const SeekCase seek_cases[] = {
    {"read near", 3, 0, 500, 0, 11, 0, CD_PLAY},           {"read 2249 away", 3, 0, 2249, 0, 11, 2, CD_PLAY},
    {"read 2250 away", 3, 0, 2250, 0, 12, 2, CD_PLAY},     {"read backwards", 3, 2900, 100, 0, 12, 0, CD_PLAY},
    {"seek near", 4, 0, 500, 0, 0, 0, CD_PAUSE},           {"seek far", 4, 0, 2800, 0, 1, 2, CD_PAUSE},
    {"read past the end", 3, 0, 5000, 0, 13, 3, CD_PLAY},  {"read while seeking", 3, 0, 2600, 5, 6, 2, CD_PLAY},
    {"seek while seeking", 4, 0, 2600, 5, 1, 2, CD_PAUSE},
};

class McdDriveSeek : public McdDiscTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(McdDriveSeek, AnswersAtOnceAndMovesAtTheNextTick)
{
    const SeekCase &c = GetParam();
    at(0, c.from, CD_READY);
    command(time_of(c.code, c.target));
    // This stands for an earlier seek. It must be in place before the tick, which works out the
    // new latency from it, and at() has just cleared it.
    cdd.latency = c.busy;
    const uint8_t waiting[10] = {CD_SEEK, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0x0E};
    EXPECT_EQ(std::memcmp(report(), waiting, 10), 0);
    EXPECT_EQ(cdd.lba, c.from);  // nothing moves before the tick
    // The flag holds from the command until the tick that carries out the move.
    EXPECT_TRUE(misc().run_flags & MCD_RUN_DRIVE_WAIT);

    cdd_update();
    EXPECT_FALSE(misc().run_flags & MCD_RUN_DRIVE_WAIT);
    EXPECT_EQ(cdd.lba, c.target - 3);  // three sectors early
    EXPECT_EQ(cdd.index, c.index);
    EXPECT_EQ(cdd.status, c.status);
    EXPECT_EQ(regs()[0x36], 1);
    // The tick that makes the move also counts one off the wait, so 11 leaves 10 and 0 stays 0.
    EXPECT_EQ(cdd.latency, c.latency ? c.latency - 1 : 0);
    // The remaining ticks bring the wait to 0 without moving the drive; for a latency of 0 or 1
    // there are none.
    for (uint32_t i = 1; i < c.latency; i++) cdd_update();
    EXPECT_EQ(cdd.lba, c.target - 3);
    cdd_update();
    // The next tick moves on by one sector, but just for a playing drive on a real track: a paused
    // drive and one in the lead-out stay put.
    EXPECT_EQ(cdd.lba, c.target - 3 + (c.status == CD_PLAY && c.index < 3 ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Commands, McdDriveSeek, ::testing::ValuesIn(seek_cases), case_name<SeekCase>);

struct ReportCase {
    const char *name;
    uint8_t code;     // 0 status, 2 table of contents
    uint8_t type;     // the report type ($FF8039) or the query ($FF8045)
    // The digits are not checked for range: 0x0F and 0x0F make 15 * 10 + 15 = 165.
    uint8_t n10, n1;  // a query 5 track number's digits, used as stored
    int index;
    int32_t lba;
    uint8_t want[9];  // $FF8038-$FF8040
};
VANTREL_PRINT_CASE_BY_NAME(ReportCase)

const uint8_t K = 0x0B;  // a digit the report keeps
// Relative times subtract the track's start: 1234 - 1000 = 234 is 3 seconds 9 frames. At 990, ten
// sectors before the start, the status shows 10 frames while the query shows 0. A status time ends
// in 4 on the data track. Query 5 instead adds 8 to the tens of frames for a data track and ends
// in the number's last digit; tracks off the table get 00:02:00.
const ReportCase report_cases[] = {
    {"status absolute", 0, 0, 0, 0, 1, 1234, {1, 0, 0, 0, 1, 8, 3, 4, 0}},
    {"status absolute from type 15", 0, 0x0F, 0, 0, 0, 10, {1, 0, 0, 0, 0, 2, 1, 0, 4}},
    {"status relative", 0, 1, 0, 0, 1, 1234, {1, 1, 0, 0, 0, 3, 0, 9, 0}},
    {"status relative before the start", 0, 1, 0, 0, 1, 990, {1, 1, 0, 0, 0, 0, 1, 0, 0}},
    {"status track", 0, 2, 0, 0, 1, 1234, {1, 2, 0, 2, K, K, K, K, K}},
    {"status track past the last", 0, 2, 0, 0, 3, 3000, {1, 2, 0x0A, 0x0A, K, K, K, K, K}},
    {"status other type", 0, 5, 0, 0, 1, 1234, {1, 5, K, K, K, K, K, K, K}},
    {"toc absolute", 2, 0, 0, 0, 1, 1234, {1, 0, 0, 0, 1, 8, 3, 4, 0}},
    {"toc relative clamped", 2, 1, 0, 0, 1, 990, {1, 1, 0, 0, 0, 0, 0, 0, 0}},
    {"toc track", 2, 2, 0, 0, 2, 2500, {1, 2, 0, 3, 0, 0, 0, 0, 0}},
    {"toc disc length", 2, 3, 0, 0, 1, 1234, {1, 3, 0, 0, 4, 2, 0, 0, 0}},
    {"toc first and last", 2, 4, 0, 0, 1, 1234, {1, 4, 0, 1, 0, 3, 0, 0, 0}},
    {"toc start of track 1", 2, 5, 0, 1, 1, 1234, {1, 5, 0, 0, 0, 2, 8, 0, 1}},
    {"toc start of track 2", 2, 5, 0, 2, 1, 1234, {1, 5, 0, 0, 1, 5, 2, 5, 2}},
    {"toc start of the lead-out", 2, 5, 0, 4, 1, 1234, {1, 5, 0, 0, 4, 2, 0, 0, 4}},
    {"toc track 0", 2, 5, 0, 0, 1, 1234, {1, 5, 0, 0, 0, 2, 0, 0, 0}},
    {"toc track 100", 2, 5, 10, 0, 1, 1234, {1, 5, 0, 0, 0, 2, 0, 0, 0}},
    {"toc track 165", 2, 5, 0x0F, 0x0F, 1, 1234, {1, 5, 0, 0, 0, 2, 0, 0, 5}},
    {"toc zeros", 2, 6, 0, 0, 1, 1234, {1, 6, 0, 0, 0, 0, 0, 0, 0}},
};

class McdDriveReport : public McdDiscTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(McdDriveReport, FillsTheReportAndItsChecksum)
{
    const ReportCase &c = GetParam();
    at(c.index, c.lba, CD_PLAY);
    // The filler shows which digits the drive leaves unwritten; those still count in the checksum.
    std::memset(report(), K, 10);
    // A status request takes its type from the report itself, a query from the command bytes, so
    // the type is put in both places.
    report()[1] = c.type;
    command({c.code, 0, 0, c.type, c.n10, c.n1});
    EXPECT_EQ(std::vector<uint8_t>(report(), report() + 9), std::vector<uint8_t>(c.want, c.want + 9));
    EXPECT_EQ(report()[9], want_checksum(report()));
}

INSTANTIATE_TEST_SUITE_P(Reports, McdDriveReport, ::testing::ValuesIn(report_cases), case_name<ReportCase>);

TEST_F(McdDiscTest, AStatusWhileSeekingOnlyRecomputesTheChecksum)
{
    at(1, 1234, CD_PLAY);
    cdd.latency = 5;
    // With a seek still waiting, the report keeps its old digits. Nine 3s sum to 27, or 0x1B, so
    // the checksum turns from 3 into 4 and the change can be seen.
    std::memset(report(), 3, 10);
    command({0});
    EXPECT_EQ(report()[0], 3);
    EXPECT_EQ(report()[2], 3);
    EXPECT_EQ(report()[9], want_checksum(report()));
}

TEST_F(McdDiscTest, AQueryAboveSixChangesNothingAndTheFirstQueryReadiesTheDrive)
{
    at(1, 1234, CD_STOP);
    std::memset(report(), K, 10);
    command({2, 0, 0, 7});
    // The checksum is in the range too: an unknown query does not even refresh that.
    EXPECT_EQ(std::vector<uint8_t>(report(), report() + 10), std::vector<uint8_t>(10, K));
    command({2, 0, 0, 4});
    EXPECT_EQ(cdd.status, CD_READY);
    // The stopped drive becomes ready before the report is filled, so the first digit already has
    // the new status.
    EXPECT_EQ(report()[0], CD_READY);
}

struct TransportCase {
    const char *name;
    uint8_t code;
    bool disc;
    uint8_t status;  // afterwards
    // A checksum has four bits, so 0xFF cannot be one; it marks the rows where the test computes
    // the value from the report.
    uint8_t r0, r9;  // $FF8038 and the checksum
    uint8_t audio_off;
    int hook;  // 1 close, 2 open
};
VANTREL_PRINT_CASE_BY_NAME(TransportCase)

const TransportCase transport_cases[] = {
    {"stop", 1, true, CD_READY, 0, 0x0F, 1, 0},
    {"stop without a disc", 1, false, CD_STOP, 0, 0x0F, 1, 0},
    {"pause", 6, true, CD_PAUSE, CD_PAUSE, 0xFF, 1, 0},
    {"resume", 7, true, CD_PLAY, CD_PLAY, 0xFF, 0, 0},
    {"fast forward", 8, true, CD_SCAN, CD_SCAN, 0xFF, 0, 0},
    {"rewind", 9, true, CD_SCAN, CD_SCAN, 0xFF, 0, 0},
    {"track skip", 0x0A, true, CD_PAUSE, CD_PAUSE, 0xFF, 1, 0},
    {"close tray", 0x0C, true, CD_READY, 0, 0x0F, 1, 1},
    {"close tray without a disc", 0x0C, false, CD_STOP, 0, 0x0F, 1, 1},
    {"open tray", 0x0D, true, CD_OPEN, CD_OPEN, 0x0A, 1, 2},
    {"no command 5", 5, true, CD_PLAY, CD_PLAY, 0xFF, 0, 0},
    {"no command 15", 0x0F, true, CD_PLAY, CD_PLAY, 0xFF, 0, 0},
};

// The tray callbacks take no arguments, so they leave their mark in a global that each case clears
// first.
int tray_hook_called;
void tray_closed(void) { tray_hook_called = 1; }
void tray_opened(void) { tray_hook_called = 2; }

class McdDriveTransport : public McdDiscTest, public ::testing::WithParamInterface<TransportCase> {};

TEST_P(McdDriveTransport, SetsTheStatusTheReportAndTheAudioFlag)
{
    const TransportCase &c = GetParam();
    // This lowers the flag alone; the table and the open files stay as they are.
    cdd.loaded = c.disc ? 1 : 0;
    at(1, 1234, CD_PLAY);
    regs()[0x36] = 0;
    tray_hook_called = 0;
    LumoIn.tray_close_cb = tray_closed;
    LumoIn.tray_open_cb = tray_opened;
    command({c.code});
    // The hooks are removed before the checks so that no later test calls them.
    LumoIn.tray_close_cb = LumoIn.tray_open_cb = nullptr;
    cdd.loaded = 1;  // the fixture's disc is closed at the end
    EXPECT_EQ(cdd.status, c.status);
    EXPECT_EQ(report()[0], c.r0);
    EXPECT_EQ(report()[9], c.r9 == 0xFF ? want_checksum(report()) : c.r9);
    EXPECT_EQ(regs()[0x36], c.audio_off);
    EXPECT_EQ(tray_hook_called, c.hook);
    if (c.code == 8 || c.code == 9) {
        // The sign gives the direction and 30 is the number of sectors moved at each tick.
        EXPECT_EQ(cdd.scan_offset, c.code == 8 ? 30 : -30);
    }
    if (c.code == 1) {
        EXPECT_EQ(cdd.index, 0);
        EXPECT_EQ(cdd.lba, 0);
        EXPECT_EQ(read_pos, 0);  // the data track's file placed at its start
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, McdDriveTransport, ::testing::ValuesIn(transport_cases), case_name<TransportCase>);

TEST_F(McdDiscTest, PlayingCrossesIntoATrackOfTheSameFileAndEndsTheDisc)
{
    // Track 3 starts at 2000, so the first tick stays inside track 2 and the second crosses over.
    at(1, 1998, CD_PLAY);
    cdd_update();
    EXPECT_EQ(regs()[0x36], 0);  // audio plays
    EXPECT_EQ(cdd.lba, 1999);
    cdd_update();
    EXPECT_EQ(cdd.index, 2);
    EXPECT_EQ(regs()[0x36], 1);
    // Track 3 has no file of its own: it plays on from track 2's, at its own offset.
    EXPECT_EQ(Lumo_mcd->cdda.stream, audio_handle());
    EXPECT_EQ(Lumo_mcd->cdda.type, CT_AUDIO_BIN);
    // Seeking by 0 from the current place returns the position: track 3's offset of 1000 raw
    // sectors.
    EXPECT_EQ(lm_seek(static_cast<LmFile *>(audio_handle()), 0, 1), 1000 * 2352);
    cdd_update();
    // Audio is off for the tick that changes track and comes back with the next one.
    EXPECT_EQ(regs()[0x36], 0);

    at(2, 2999, CD_PLAY);
    cdd_update();
    EXPECT_EQ(cdd.index, 3);
    // Reaching the lead-out silences the audio but leaves the drive playing; the tick after that
    // ends the disc.
    EXPECT_EQ(regs()[0x36], 1);
    EXPECT_EQ(cdd.status, CD_PLAY);
    cdd_update();
    EXPECT_EQ(cdd.status, CD_END);
}

// A scan that leaves its track stops at the border: 1980 + 30 = 2010 is pulled back to 2000, where
// track 3 starts, and 1010 - 30 = 980 is moved up to 1000, the end of track 1. The disc's two ends
// hold it at 0 and 3000.
struct ScanCase {
    const char *name;
    int32_t offset;
    int index;
    int32_t lba;
    int want_index;
    int32_t want_lba;
    uint8_t want_status;
};
VANTREL_PRINT_CASE_BY_NAME(ScanCase)

const ScanCase scan_cases[] = {
    {"forward inside", 30, 1, 1500, 1, 1530, CD_SCAN},
    {"forward into the next track", 30, 1, 1980, 2, 2000, CD_SCAN},
    {"forward past the last", 30, 2, 2990, 3, 3000, CD_END},
    {"backward into the previous track", -30, 1, 1010, 0, 1000, CD_SCAN},
    {"backward past the start", -30, 0, 10, 0, 0, CD_SCAN},
};

class McdDriveScan : public McdDiscTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(McdDriveScan, MovesThirtySectorsATick)
{
    const ScanCase &c = GetParam();
    at(c.index, c.lba, CD_SCAN);
    cdd.scan_offset = c.offset;
    regs()[0x36] = 0;
    cdd_update();
    EXPECT_EQ(cdd.index, c.want_index);
    EXPECT_EQ(cdd.lba, c.want_lba);
    EXPECT_EQ(cdd.status, c.want_status);
    // Audio is off on a data track and at the end.
    EXPECT_EQ(regs()[0x36], (c.want_index == 0 || c.want_index == 3) ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Scans, McdDriveScan, ::testing::ValuesIn(scan_cases), case_name<ScanCase>);

TEST_F(McdDiscTest, AnAudioTrackWithNoFileStaysSilent)
{
    // Track 1 made an audio track whose file is missing, with no track below it.
    cdd.toc.tracks[0].type = CT_AUDIO_BIN;
    LmFile *kept = static_cast<LmFile *>(data_handle());
    // The handle is kept and put back below, since the teardown closes the disc through the table.
    cdd.toc.tracks[0].handle = nullptr;
    void *playing = audio_handle();

    // The unary plus turns the lambdas into plain function pointers, giving the list a single
    // element type. They cover a stop, a direct start and a scan held at the disc's start.
    const auto cases = {+[] { McdDiscTest::command({1}); }, +[] { cdd_play_audio(0, 10); },
                        +[] {
                            McdDiscTest::at(0, 10, CD_SCAN);
                            cdd.scan_offset = -30;
                            cdd_update();
                        }};
    for (auto run : cases) {
        // Each run begins with a live stream, so a null one afterwards was put there by the run.
        Lumo_mcd->cdda.stream = playing;
        run();
        EXPECT_EQ(Lumo_mcd->cdda.stream, nullptr);
    }
    cdd.toc.tracks[0].handle = kept;
}

TEST_F(McdDiscTest, AudioIsNotStartedOverTheDataTrackBeingRead)
{
    // One file for the data track and the audio track after it.
    void *audio = audio_handle();
    // Without a handle of its own, track 2 falls back on the file of the track below, here the
    // data file.
    cdd.toc.tracks[1].handle = nullptr;
    at(0, 5, CD_PLAY);
    read_pos = 0;
    cdd_play_audio(1, 1000);
    EXPECT_EQ(Lumo_mcd->cdda.stream, nullptr);
    // Once the drive stands on the audio track, the same call may take the shared file, as no data
    // is being read from it.
    cdd.index = 1;
    cdd_play_audio(1, 1000);
    EXPECT_EQ(Lumo_mcd->cdda.stream, data_handle());
    cdd.toc.tracks[1].handle = audio;
}

TEST_F(McdDiscTest, UnloadingKeepsAnOpenTray)
{
    for (uint8_t status : {CD_OPEN, CD_PLAY}) {
        Lumo_mcd->cdda.stream = audio_handle();
        cdd.loaded = 1;
        cdd.status = status;
        cdd_unload();
        // The tray's state outlives the disc; any other status becomes stopped.
        EXPECT_EQ(cdd.status, status == CD_OPEN ? CD_OPEN : CD_STOP);
        EXPECT_EQ(cdd.loaded, 0u);
        EXPECT_EQ(cdd.toc.last, 0);
        EXPECT_EQ(cdd.toc.tracks[0].handle, nullptr);
        EXPECT_EQ(cdd.sector_size, 0);
        EXPECT_EQ(Lumo_mcd->cdda.stream, nullptr);
    }
}

TEST_F(McdDiscTest, ReadDataTakesTheUserBytesOfTheCurrentDataSector)
{
    uint8_t out[2048];
    // The data track covers sectors 0 to 999, so 1000 and -1 lie just outside it, and 1200 is on
    // an audio track. Sector 999 holds 999 & 0xFF = 231. In the last three cases the buffer must
    // keep its filler.
    const struct {
        int index;
        int32_t lba;
        int want;  // the byte read, -1 for none
    } cases[] = {{0, 7, 7}, {0, 999, 999 & 0xFF}, {0, 1000, -1}, {0, -1, -1}, {1, 1200, -1}};
    for (const auto &c : cases) {
        std::memset(out, 0xEE, sizeof out);
        at(c.index, c.lba, CD_PLAY);
        cdd_read_data(out);
        EXPECT_EQ(out[0], c.want < 0 ? 0xEE : c.want) << c.lba;
        EXPECT_EQ(out[2047], c.want < 0 ? 0xEE : c.want) << c.lba;
    }
}

TEST_F(McdDiscTest, LoadedPositionsAreHeldToTheDiscsTable)
{
    // A loaded index is held between 0 and the lead-out's 3, so it cannot point outside the table.
    // The sector number is taken as it stands.
    const struct {
        int32_t index;
        int32_t want;
    } cases[] = {{1, 1}, {-5, 0}, {500, 3}, {0x7FFFFFFF, 3}};
    for (const auto &c : cases) {
        uint8_t block[CDD_CONTEXT_SIZE] = {};
        put32(block + 8, (uint32_t)c.index);
        put32(block + 12, 1500);
        block[24] = CD_PLAY;
        lmcd_chunk_load(53, block, sizeof block);
        EXPECT_EQ(cdd.index, c.want) << c.index;
        EXPECT_EQ(cdd.lba, 1500);
    }
    // The track restarts where the state says.
    EXPECT_EQ(lm_seek(static_cast<LmFile *>(audio_handle()), 0, 1), 500 * 2352);

    uint8_t old[24] = {};
    put32(old + 8, 1600);
    // The old context has no track index, so the one already in the drive is used and held to the
    // table as well.
    cdd.index = -2;
    lmcd_chunk_load(21, old, sizeof old);
    EXPECT_EQ(cdd.lba, 1600);
    EXPECT_EQ(cdd.index, 0);
}

TEST_F(McdDiscTest, TheContextRoundTrips)
{
    at(2, 2345, CD_SCAN);
    cdd.latency = 4;
    cdd.scan_offset = -30;
    cdd.cycles = 77;
    uint8_t block[CDD_CONTEXT_SIZE];
    ASSERT_EQ(lmcd_chunk_save(53, block), CDD_CONTEXT_SIZE);
    EXPECT_EQ(get32(block + 12), 2345u);
    EXPECT_EQ(block[24], CD_SCAN);
    // The drive is moved away before the load; saving again and comparing the blocks then checks
    // the position, status and latency came back.
    at(0, 0, CD_STOP);
    lmcd_chunk_load(53, block, sizeof block);
    uint8_t again[CDD_CONTEXT_SIZE];
    lmcd_chunk_save(53, again);
    EXPECT_EQ(std::memcmp(block, again, sizeof block), 0);
}

}  // namespace mcd_cdd_test

namespace mcd_cdd_test {

TEST_F(McdDiscTest, CdAudioSoundsOnlyWhileTheDriveIsInAudioMode)
{
    LumoIn.option_word |= OPT_CD_AUDIO;
    // A step of 0x10000 takes one stereo frame for each output sample, so 100 samples read 100 * 4
    // = 400 bytes.
    Lumo.snd.cdda_step = Lumo.snd.cdda_step_inv = 0x10000;
    LmFile *f = static_cast<LmFile *>(audio_handle());
    Lumo_mcd->cdda.stream = f;
    Lumo_mcd->cdda.type = CT_AUDIO_BIN;
    lm_seek(f, 0, 0);
    for (uint8_t off : {1, 0}) {
        // The audio-off case runs first: the stream is set and rendering goes on, yet the file
        // position must not move.
        regs()[0x36] = off;
        int before = lm_seek(f, 0, 1);
        LsndRender(100);
        EXPECT_EQ(lm_seek(f, 0, 1) - before, off ? 0 : 400) << (int)off;
    }
}

}  // namespace mcd_cdd_test

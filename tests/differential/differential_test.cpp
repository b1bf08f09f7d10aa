// Both cores run the same programs with the same pad script: the machine core in-process,
// the core library through its libretro entry points. At fixed frames their pictures,
// taken back to the video chip's colour levels, must agree pixel for pixel, unless the
// table below names the program with its reason.
//
// Diagnostics (environment):
//   VANTREL_DIFFERENTIAL_ONLY=TEXT,... only the programs whose name holds one of the texts
//   VANTREL_DIFFERENTIAL_FRAMES=N      run N frames instead of the usual count
//   VANTREL_DIFFERENTIAL_RAM=N         compare work RAM after every frame as well, and print
//                                      the first N frames where it differs, with their bytes
//   VANTREL_DIFFERENTIAL_PICTURES=DIR  write both pictures of each program's first
//                                      different frame and of its first one-frame shift
//   VANTREL_DIFFERENTIAL_START=MCLK    start the machine core's processor at that master
//                                      clock of its first frame instead of late in it
//                                      (137312 meets the library's start), so that work
//                                      RAM compares from the first frames
// With ONLY, FRAMES or START the table's unused entries are not held against it.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "headless_files.h"
#include "headless_machine.h"
#include "kestrune_host.h"
#include "machine.h"
#include "picture_levels.h"

namespace {

enum DifferenceKind {
    KIND_LATE,  // one core shows the other's picture one frame later
    KIND_ANY,   // any difference
    KIND_AT,    // any difference, at that compared frame alone
};

// The reviewed differences: a program, the first compared frame covered (the only one for
// KIND_AT), what is allowed and why.
struct AllowedDifference {
    const char *program;
    int from_frame;
    DifferenceKind kind;
    const char *reason;
};

#define START_PHASE "start phase: the machine core's CPU first runs 229 lines into its first frame"
#define PAD_LATCH "the library reads the pad at its frame's end, a frame after the machine core"
#define CRAM_DOTS "a palette written with the display off on lines of the picture: the machine core shows its CRAM dots"

const AllowedDifference allowed_differences[] = {
    {"md/echo__echo-timer-version-a.bin", 10, KIND_LATE, START_PHASE},
    {"md/echo__echo-timer-version-a.bin", 10, KIND_AT, CRAM_DOTS},
    {"md/echo__echo-timer-version-b.bin", 10, KIND_LATE, START_PHASE},
    {"md/echo__echo-timer-version-b.bin", 10, KIND_AT, CRAM_DOTS},
    {"md/echo__echo-timer-version-c.bin", 10, KIND_LATE, START_PHASE},
    {"md/echo__echo-timer-version-c.bin", 10, KIND_AT, CRAM_DOTS},
    {"md/echo__echo-timer-version-d.bin", 10, KIND_LATE, START_PHASE},
    {"md/echo__echo-timer-version-d.bin", 10, KIND_AT, CRAM_DOTS},
    {"md/gema__rom_emu_md.bin", 20, KIND_LATE, START_PHASE},
    {"md/gema__rom_emu_md.bin", 520, KIND_ANY, "sprites keep the Z80 sound driver's beat, timed apart"},
    {"md/gema__rom_md.bin", 20, KIND_LATE, START_PHASE},
    {"md/gema__rom_md.bin", 520, KIND_ANY, "sprites keep the Z80 sound driver's beat, timed apart"},
    {"md/genforth__forth.bin", 770, KIND_ANY,
     "the library takes no address error on odd data: a store to 3 shows ADDRESS ERROR"},
    {"md/sgdk__benchmark.bin", 60, KIND_LATE, START_PHASE},
    {"md/sgdk__benchmark.bin", 690, KIND_ANY, "the benchmark times itself: its scores differ"},
    {"md/sgdk__console.bin", 40, KIND_LATE, START_PHASE},
    {"md/sgdk__console.bin", 570, KIND_LATE, PAD_LATCH},
    {"md/sgdk__console.bin", 770, KIND_AT, CRAM_DOTS " (the error screen after Start)"},
    {"md/sgdk__cube-3D.bin", 60, KIND_LATE, START_PHASE},
    {"md/sgdk__cube-3D.bin", 320, KIND_ANY, "the cube's frame rate counter differs (19.9 and 20.0)"},
    {"md/sgdk__flash-save.bin", 30, KIND_ANY, "the library has no flash chip: the program says so"},
    {"md/sgdk__hilight-shadow.bin", 30, KIND_LATE, START_PHASE},
    {"md/sgdk__hilight-shadow.bin", 40, KIND_ANY,
     "its sprite table is rewritten on line 36 as the line is drawn: that row's tips, the cores 2/3 frame apart"},
    {"md/sgdk__hint-scaling.bin", 40, KIND_LATE, START_PHASE},
    {"md/sgdk__hint-wobble.bin", 40, KIND_LATE, START_PHASE},
    {"md/sgdk__hint-wobble.bin", 250, KIND_ANY, "the menu opens a frame apart (pad) and the wave's phase departs"},
    {"md/sgdk__joy-test.bin", 30, KIND_ANY, "start phase: the display is switched on in mid-frame"},
    {"md/sgdk__linescroll.bin", 40, KIND_LATE, START_PHASE},
    {"md/sgdk__linescroll.bin", 410, KIND_LATE, PAD_LATCH},
    {"md/sgdk__linkcable-pacman.bin", 230, KIND_LATE, PAD_LATCH},
    {"md/sgdk__linkcable-pacman.bin", 280, KIND_ANY, "the pad read a frame apart: the game's moves depart"},
    {"md/sgdk__multitasking.bin", 30, KIND_LATE, START_PHASE},
    {"md/sgdk__multitasking.bin", 40, KIND_ANY, "the background task's pass count (under 0.3% apart)"},
    {"md/sgdk__partic.bin", 60, KIND_LATE, START_PHASE},
    {"md/sgdk__partic.bin", 220, KIND_ANY, "the particles depart: the program's work per frame is timed apart"},
    {"md/sgdk__silhouette.bin", 30, KIND_LATE, START_PHASE},
    {"md/sgdk__silhouette.bin", 510, KIND_LATE, PAD_LATCH},
    {"md/sgdk__silhouette.bin", 540, KIND_ANY, "the pad read a frame apart: the mask's position departs"},
    {"md/sgdk__sound-test.bin", 30, KIND_LATE, START_PHASE},
    {"md/sgdk__sprite-masking.bin", 30, KIND_LATE, START_PHASE},
    {"md/sgdk__sprites-sharing-tiles.bin", 30, KIND_LATE, START_PHASE},
    {"md/sgdk__starfield-donut.bin", 40, KIND_LATE, START_PHASE},
    {"md/sgdk__tile-animation.bin", 40, KIND_LATE, START_PHASE},
    {"md/sgdk__xgm-player.bin", 70, KIND_LATE, "the player's meters follow the Z80 driver, timed apart"},
    {"md/sgdk__xgm-player.bin", 90, KIND_ANY, "the player's meters follow the Z80 driver, timed apart"},
    {"sms/bigboss__BigBossScroll.sms", 30, KIND_LATE, START_PHASE},
    {"sms/ninjagirl__NinjaGirl-2026-7-20.sms", 40, KIND_LATE, START_PHASE},
    {"sms/ninjagirl__NinjaGirl-2026-7-20.sms", 410, KIND_ANY, "the pad read a frame apart: the player moves otherwise"},
    {"sms/smssample__output.sms", 10, KIND_ANY,
     "it runs off its code past its 16 KB, which the cartridge repeats and the library reads as 0: a restart"},
    {"own/md_direct_colour.bin", 10, KIND_ANY,
     "direct colour: the library puts each CRAM word 4 to 8 words earlier on the line, every one 2 pixels wide"},
    {"own/md_sprites_sh.bin", 10, KIND_LATE, START_PHASE " (sprites move every other frame)"},
    {"own/sms_demo.sms", 10, KIND_ANY, "reads an unset value: it counts in $C000, $A8 (as the BIOS leaves it) or 0"},
};

enum : int {
    COMPARE_EVERY = 10,  // frames 10, 20, ... are compared
    LAST_COMPARED = 900,
    MAX_LISTED = 4,  // disagreeing frames listed per program and kind
};

struct Program {
    std::string label;  // as the table names it
    std::string path;
    bool eight_bit;
};

bool ends_with(const std::string &s, const char *tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::vector<std::string> files_of(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A Mega Drive cartridge says "SEGA" at $100 (the Z80 payloads beside them do not).
bool has_md_header(const std::string &path)
{
    char text[4] = {0};
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool ok = std::fseek(f, 0x100, SEEK_SET) == 0 && std::fread(text, 1, 4, f) == 4;
    std::fclose(f);
    return ok && std::memcmp(text, "SEGA", 4) == 0;
}

std::vector<Program> programs_to_compare(void)
{
    std::vector<Program> list;
    const std::string shared = std::string(VANTREL_TESTDATA) + "/homebrew";
    for (const std::string &n : files_of(shared + "/md"))
        if (ends_with(n, ".bin") || ends_with(n, ".gen") || ends_with(n, ".md"))
            list.push_back({"md/" + n, shared + "/md/" + n, false});
    for (const std::string &n : files_of(shared + "/sms"))
        if (ends_with(n, ".sms")) list.push_back({"sms/" + n, shared + "/sms/" + n, true});
    // The assembled programs of both cores' tests: Mega Drive cartridges and Master System
    // programs (the Mega CD boot ROMs and the Pico's are for the machine core alone).
    const std::string own = VANTREL_PROGRAMS;
    for (const std::string &n : files_of(own))
        if (n.compare(0, 3, "md_") == 0 && ends_with(n, ".bin") && has_md_header(own + "/" + n))
            list.push_back({"own/" + n, own + "/" + n, false});
    for (const std::string &n : files_of(own))
        if (ends_with(n, ".sms")) list.push_back({"own/" + n, own + "/" + n, true});
    list.push_back({"own/machine_picture.bin", LIBRARY_MACHINE_PICTURE, false});
    list.push_back({"own/sms_demo.sms", LIBRARY_SMS_DEMO, true});
    return list;
}

const char *env_text(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

int env_number(const char *name, int fallback)
{
    const char *v = env_text(name);
    return v ? std::atoi(v) : fallback;
}

// Whether label holds one of the comma-separated texts of list.
bool named_in(const std::string &label, const char *list)
{
    for (const char *item = list;;) {
        const char *end = std::strchr(item, ',');
        const std::string text(item, end ? (size_t)(end - item) : std::strlen(item));
        if (!text.empty() && label.find(text) != std::string::npos) return true;
        if (!end) return false;
        item = end + 1;
    }
}

enum Verdict { SAME, MACHINE_LATE, LIBRARY_LATE, DIFFERS, SIZE_DIFFERS };

const char *verdict_text(Verdict v)
{
    switch (v) {
    case SAME: return "same";
    case MACHINE_LATE: return "machine core one frame late";
    case LIBRARY_LATE: return "library one frame late";
    case DIFFERS: return "differs";
    case SIZE_DIFFERS: return "sizes differ";
    }
    return "?";
}

struct ProgramResult {
    std::string label;
    int compared;
    int same;
    int machine_late;
    int library_late;
    int differ;
    int first_frame;                                 // first disagreeing compared frame, 0 for none
    std::vector<const AllowedDifference *> entries;  // the table's entries that allowed some
    std::string failures;                            // disagreements no entry allows
    int ram_first;                                   // first frame whose work RAM differs (RAM mode), 0 for none
    std::string error;
};

// One program's run: the library drives the frames, and each of its frames runs one frame
// of the machine core with the same pad.
struct ProgramRun {
    const Program *program;
    const HeadlessInputScript *script;
    int last_frame;
    int ram_reports;  // frames with RAM differences still to print
    const char *pictures_dir;
    LevelPicture machine[3];  // frame n at [n % 3]
    LevelPicture library[3];
    std::vector<uint16_t> machine_copy[3];
    std::vector<uint16_t> library_copy[3];
    HeadlessPicture library_pictures[3];
    HeadlessPicture machine_pictures[3];
    std::vector<uint8_t> machine_ram;
    std::vector<uint8_t> library_ram;
    ProgramResult result;
    int listed[2];    // disagreements listed: differences, one-frame shifts
    bool written[2];  // pictures written of a difference, of a one-frame shift
};

bool is_compared(int frame) { return frame >= COMPARE_EVERY && frame % COMPARE_EVERY == 0; }

// Keeps a copy of a picture (the library's is valid only during its callback).
HeadlessPicture keep(const HeadlessPicture &p, std::vector<uint16_t> *store)
{
    store->resize((size_t)p.width * (size_t)(p.height > 0 ? p.height : 0));
    for (int32_t y = 0; y < p.height; y++)
        std::memcpy(store->data() + (size_t)y * p.width,
                    reinterpret_cast<const uint8_t *>(p.pixels) + (size_t)y * p.pitch, (size_t)p.width * 2);
    return HeadlessPicture{store->data(), p.width, p.height, p.width * 2};
}

void write_pictures(ProgramRun &run, int frame)
{
    std::string base = std::string(run.pictures_dir) + "/";
    for (char c : run.program->label) base += (c == '/' ? '_' : c);
    char error[300];
    const std::string tail = "_" + std::to_string(frame) + ".png";
    headless_write_png((base + "_machine" + tail).c_str(), run.machine_pictures[frame % 3], error, sizeof error);
    headless_write_png((base + "_library" + tail).c_str(), run.library_pictures[frame % 3], error, sizeof error);
}

// Of a program's entries that allow the verdict, the one that starts latest at or before
// the frame.
const AllowedDifference *entry_for(const std::string &label, int frame, Verdict v)
{
    const AllowedDifference *found = nullptr;
    for (const AllowedDifference &a : allowed_differences) {
        if (!a.program || label != a.program || frame < a.from_frame || (a.kind == KIND_AT && frame != a.from_frame))
            continue;
        if ((a.kind != KIND_LATE || v == MACHINE_LATE || v == LIBRARY_LATE) &&
            (!found || a.from_frame > found->from_frame))
            found = &a;
    }
    return found;
}

void judge(ProgramRun &run, int k)
{
    const LevelPicture *m = run.machine;
    const LevelPicture *l = run.library;
    const int before = (k - 1) % 3, now = k % 3, after = (k + 1) % 3;
    ProgramResult &r = run.result;
    r.compared++;
    PictureBox box;
    const long d = picture_difference(m[now], l[now], &box);
    Verdict v = DIFFERS;
    if (d == 0) v = SAME;
    else if (d < 0) v = SIZE_DIFFERS;
    else if (picture_difference(m[now], l[before]) == 0 || picture_difference(l[now], m[after]) == 0) v = MACHINE_LATE;
    else if (picture_difference(l[now], m[before]) == 0 || picture_difference(m[now], l[after]) == 0) v = LIBRARY_LATE;
    if (v == SAME) {
        r.same++;
        return;
    }
    (v == DIFFERS || v == SIZE_DIFFERS ? r.differ : v == MACHINE_LATE ? r.machine_late : r.library_late)++;
    if (!r.first_frame) r.first_frame = k;
    const bool late = v == MACHINE_LATE || v == LIBRARY_LATE;
    if (run.pictures_dir && !run.written[late]) {
        run.written[late] = true;
        write_pictures(run, k);
    }
    const AllowedDifference *a = entry_for(r.label, k, v);
    if (a) {
        if (std::find(r.entries.begin(), r.entries.end(), a) == r.entries.end()) r.entries.push_back(a);
        return;
    }
    if (run.listed[late]++ < MAX_LISTED) {
        char text[200];
        if (v == SIZE_DIFFERS)
            std::snprintf(text, sizeof text, "  frame %d: machine core %dx%d, library %dx%d\n", k, m[now].width,
                          m[now].height, l[now].width, l[now].height);
        else
            std::snprintf(text, sizeof text, "  frame %d: %s, %ld of %zu pixels in x %d-%d, y %d-%d\n", k,
                          verdict_text(v), d, m[now].pixels.size(), box.left, box.right, box.top, box.bottom);
        r.failures += text;
    }
}

// The library's work RAM as the 68000 sees it: its words are in host order.
void library_ram_bytes(const uint8_t *ram, size_t size, bool eight_bit, std::vector<uint8_t> *out)
{
    out->assign(ram, ram + size);
    if (eight_bit) return;
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    if (first)
        for (size_t i = 0; i + 1 < size; i += 2) std::swap((*out)[i], (*out)[i + 1]);
}

void report_ram(ProgramRun &run, int frame)
{
    const std::vector<uint8_t> &m = run.machine_ram;
    const std::vector<uint8_t> &l = run.library_ram;
    const size_t n = std::min(m.size(), l.size());
    size_t count = 0;
    for (size_t i = 0; i < n; i++) count += m[i] != l[i];
    if (!count && m.size() == l.size()) return;
    if (!run.result.ram_first) run.result.ram_first = frame;
    if (run.ram_reports <= 0) return;
    run.ram_reports--;
    const uint32_t base = run.program->eight_bit ? 0xC000 : 0xFF0000;
    std::printf("%s: frame %d: work RAM differs in %zu bytes (address machine/library):", run.program->label.c_str(),
                frame, count);
    size_t shown = 0;
    for (size_t i = 0; i < n && shown < 48; i++) {
        if (m[i] == l[i]) continue;
        std::printf("%s%06X %02X/%02X", shown % 8 ? " " : "\n   ", (unsigned)(base + i), m[i], l[i]);
        shown++;
    }
    std::printf("%s\n", shown < count ? " ..." : "");
}

int frame_done(void *context, uint32_t index, const HeadlessPicture &shown, const uint8_t *ram, size_t ram_size)
{
    ProgramRun &run = *static_cast<ProgramRun *>(context);
    const int n = (int)index + 1;
    headless_run_frame(headless_input_at(*run.script, index));
    const HeadlessPicture machine = headless_picture();
    if (is_compared(n) || is_compared(n - 1) || is_compared(n + 1)) {
        const int slot = n % 3;
        const LevelRamp mr = run.program->eight_bit ? RAMP_MACHINE_8BIT : RAMP_MACHINE_MD;
        const LevelRamp lr = run.program->eight_bit ? RAMP_LIBRARY_8BIT : RAMP_LIBRARY_MD;
        // The library leaves out the 8-bit chip's blanked first column; the machine core
        // shows it as border.
        const int32_t left = shown.width == machine.width - 8 ? 8 : 0;
        picture_levels(machine, mr, &run.machine[slot], left, left ? shown.width : 0);
        picture_levels(shown, lr, &run.library[slot]);
        if (run.pictures_dir) {
            run.machine_pictures[slot] = keep(machine, &run.machine_copy[slot]);
            run.library_pictures[slot] = keep(shown, &run.library_copy[slot]);
        }
        if (is_compared(n - 1)) judge(run, n - 1);
    }
    if (run.ram_reports >= 0 && ram) {
        run.machine_ram.resize(0x10000);
        run.machine_ram.resize(headless_work_ram(run.machine_ram.data()));
        library_ram_bytes(ram, ram_size, run.program->eight_bit, &run.library_ram);
        report_ram(run, n);
    }
    return n <= run.last_frame;
}

// Moves the first processor's start after a power-on to the given master clock (a
// diagnostic: the machine starts it 229 lines into the first frame).
void move_start(uint32_t start)
{
    const uint32_t lines = pal_mode ? 313 : 262;
    uint32_t power_on = (lines - 33 - 27 * pal_mode) * MCLOCKS_PER_LINE + 1004;
    power_on -= power_on % 7;
    const uint32_t moved = start - start % 7;
    if (model_is_md_family(console_model)) {
        Cpu68kState &c = cpu68k_main_state;
        c.cycles = c.cycles - power_on + moved;  // its reset time kept
        c.refresh_deadline = (c.cycles / 896 + 1) * 896;
    }
    z80_state.cycles = moved - moved % 15;
}

ProgramResult run_program(const Program &p, const HeadlessInputScript &script, const std::string &script_path,
                          int frames)
{
    ProgramRun *run = new ProgramRun{};
    run->program = &p;
    run->script = &script;
    run->last_frame = frames;
    run->ram_reports = env_text("VANTREL_DIFFERENTIAL_RAM") ? env_number("VANTREL_DIFFERENTIAL_RAM", 1) : -1;
    run->pictures_dir = env_text("VANTREL_DIFFERENTIAL_PICTURES");
    run->result.label = p.label;
    ProgramResult &r = run->result;

    char error[600];
    headless_settings_clear();
    if (!headless_settings_apply(error, sizeof error) || !headless_load(p.path.c_str(), error, sizeof error)) {
        r.error = std::string("machine core: ") + error;
        ProgramResult out = r;
        delete run;
        return out;
    }
    if (env_text("VANTREL_DIFFERENTIAL_START")) move_start((uint32_t)env_number("VANTREL_DIFFERENTIAL_START", 0));
    FILE *messages = std::tmpfile();
    KestruneHostSetup setup;
    kestrune_host_setup_defaults(&setup);
    setup.out = nullptr;
    setup.err = messages;
    setup.frame_done = frame_done;
    setup.frame_context = run;
    // One frame past the last compared, for the one-frame shift test.
    const std::string count = std::to_string(frames + 1);
    const char *argv[] = {"kestrune_host", KESTRUNE_LIBRARY,    p.path.c_str(), count.c_str(),
                          "--input",       script_path.c_str(), "--system",     DIFFERENTIAL_SYSTEM_DIR};
    const int status = kestrune_host_run(8, argv, &setup);
    if (status != KESTRUNE_HOST_DONE) {
        std::string text;
        if (messages) {
            std::rewind(messages);
            char line[300];
            while (std::fgets(line, sizeof line, messages))
                if (std::strncmp(line, "kestrune_host:", 14) == 0) text += line;
        }
        r.error = "library: status " + std::to_string(status) + " " + text;
    }
    if (messages) std::fclose(messages);
    ProgramResult out = r;
    delete run;
    return out;
}

TEST(Differential, BothCoresShowTheSamePictures)
{
    const std::string script_path = DIFFERENTIAL_PAD_SCRIPT;
    static HeadlessInputScript script;
    char error[300];
    ASSERT_EQ(headless_load_input(script_path.c_str(), &script, error, sizeof error), 1) << error;

    const char *only = env_text("VANTREL_DIFFERENTIAL_ONLY");
    const int frames = env_number("VANTREL_DIFFERENTIAL_FRAMES", LAST_COMPARED);
    const bool whole = !only && frames == LAST_COMPARED && !env_text("VANTREL_DIFFERENTIAL_START");
    std::vector<ProgramResult> results;
    for (const Program &p : programs_to_compare()) {
        if (only && !named_in(p.label, only)) continue;
        results.push_back(run_program(p, script, script_path, frames));
    }
    ASSERT_FALSE(results.empty());

    // The table of what was compared and what the reviewed table let pass.
    int pictures = 0, same = 0, late = 0, differ = 0, allowed_programs = 0;
    std::printf("\nDifferential check: %zu programs, frames %d-%d every %d, pad script %s\n", results.size(),
                COMPARE_EVERY, frames, COMPARE_EVERY, "pad_script.txt");
    std::printf("%-40s %5s %6s %6s %6s %6s  %s\n", "program", "same", "m.late", "l.late", "differ", "first",
                "allowed from frame: reason");
    for (const ProgramResult &r : results) {
        pictures += r.compared;
        same += r.same;
        late += r.machine_late + r.library_late;
        differ += r.differ;
        allowed_programs += !r.entries.empty();
        char first[16] = "-";
        if (r.first_frame) std::snprintf(first, sizeof first, "%d", r.first_frame);
        // The entries used, by their first frame, one per line under the first.
        std::vector<const AllowedDifference *> used = r.entries;
        std::sort(used.begin(), used.end(),
                  [](const AllowedDifference *a, const AllowedDifference *b) { return a->from_frame < b->from_frame; });
        std::string allowed = r.error;
        for (size_t e = 0; e < used.size(); e++) {
            if (e) allowed += "\n" + std::string(76, ' ');
            allowed += std::to_string(used[e]->from_frame) + ": " + used[e]->reason;
        }
        std::printf("%-40s %5d %6d %6d %6d %6s  %s\n", r.label.c_str(), r.same, r.machine_late, r.library_late,
                    r.differ, first, allowed.c_str());
        if (r.ram_first) std::printf("%-40s work RAM first differs at frame %d\n", "", r.ram_first);
    }
    std::printf("%d pictures compared: %d the same, %d one frame apart, %d different; %d programs differ by the "
                "table\n\n",
                pictures, same, late, differ, allowed_programs);

    for (const ProgramResult &r : results) {
        EXPECT_TRUE(r.error.empty()) << r.label << ": " << r.error;
        EXPECT_TRUE(r.failures.empty()) << r.label << " disagrees where no reviewed entry allows it:\n" << r.failures;
    }
    if (!whole) return;
    for (const AllowedDifference &a : allowed_differences) {
        if (!a.program) continue;
        bool used = false;
        for (const ProgramResult &r : results)
            used = used || std::find(r.entries.begin(), r.entries.end(), &a) != r.entries.end();
        EXPECT_TRUE(used) << a.program << " from frame " << a.from_frame
                          << ": no difference left for this entry; remove it (" << a.reason << ")";
    }
}

}  // namespace

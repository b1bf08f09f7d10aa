// The settings file as written: layout, round trip, the writer's hand-over, atomic
// replacement, the lists and the factory reset.
#include <atomic>
#include <cstring>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/app_settings.h"
#include "core/core.h"
#include "base/paths.h"
#include "base/settings_keys.h"
#include "settings/settings_file.h"
#include "settings/settings_codecs.h"
#include "test_support.h"

namespace {

// Splits at CR LF only, so a bare line feed stays inside its line. A line end at the very end adds
// no empty entry, and a remainder without one is kept: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// settings_save hands the list to a writer that may still be busy when it returns. Reading the
// file back is only meaningful after the wait.
void save_and_wait()
{
    settings_save();
    settings_wait_writer();
}

}  // namespace

using SettingsFileTest = ShellTest;

// No file exists at first and the test does not call settings_save, so the load itself must write
// the defaults.
TEST_F(SettingsFileTest, FirstRunWritesTheDefaultLayout)
{
    settings_load();
    settings_wait_writer();
    std::string text = read_file(ini);
    const std::string head = ";---------------------------------\r\n"
                             "; Vantrel Configuration File\r\n"
                             ";---------------------------------\r\n"
                             "\r\n"
                             ";---------------------------------\r\n"
                             "; Video Settings\r\n"
                             ";---------------------------------\r\n"
                             "[video]\r\n"
                             "scale=3\r\n"
                             "aspect=0\r\n"
                             "rotation=0\r\n"
                             "scaling_filter=0\r\n";
    // A mismatch here ends the test, since every later check builds on this layout.
    ASSERT_EQ(text.substr(0, head.size()), head);

    // Every line ends CR LF: no bare line feed anywhere, and the file ends with one.
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The last line has a single line end, so no empty line trails the final section.
    EXPECT_NE(text.substr(text.size() - 4), "\r\n\r\n");

    std::vector<std::string> lines = lines_of(text);
    std::vector<std::string> sections;
    std::vector<std::string> titled;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].empty() || lines[i][0] != '[') continue;
        // Drops the brackets: "[video]" has 7 characters, and 5 of them from position 1 give
        // "video".
        std::string name = lines[i].substr(1, lines[i].size() - 2);
        sections.push_back(name);
        // A section counts as titled when the line above it is the rule that closes a title block.
        // One without a title must follow an empty line instead; the first section is exempt.
        if (i >= 3 && lines[i - 1] == ";---------------------------------") {
            titled.push_back(name);
        } else if (sections.size() > 1) {
            EXPECT_EQ(lines[i - 1], "") << name << " should follow an empty line";
        }
    }
    const std::vector<std::string> order = {"video",   "input",   "netplay",   "general", "audio",       "hotkeys",
                                            "window",  "system",  "emulation", "osd",     "directories", "folders",
                                            "player1", "player2", "recent",    "cd32x",   "favorites",   "history"};
    EXPECT_EQ(sections, order);
    // The same order without emulation, player1, player2 and cd32x, the four sections that have no
    // title block.
    const std::vector<std::string> with_title = {"video",   "input",  "netplay",   "general", "audio",
                                                 "hotkeys", "window", "system",    "osd",     "directories",
                                                 "folders", "recent", "favorites", "history"};
    EXPECT_EQ(titled, with_title);

    // Each line is looked up with a line end on both sides. Without the leading one, "rev=10"
    // could also match the tail of a longer key such as "browser_layout_rev=10".
    for (const char *line : {"browser_layout_rev=2", "searchbar_rev=1", "rev=10", "defaults_rev=6",
                             "opll_default_nuked=1", "options_rev=1", "accent_rev=4", "cursor_idle_rev=1",
                             "fast_forward_ratio=4", "messages_shown=3", "lowpass_percent=60", "ym2413_mode=2",
                             "lock_ups=1", "x=-32000", "file9=", "plain_count=0", "browser_col_order="})
        EXPECT_NE(text.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
    EXPECT_NE(text.find("; Keyboard Shortcuts\r\n;---------------------------------\r\n[hotkeys]\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\n\r\n[emulation]\r\nrun_ahead=0\r\n"), std::string::npos);
}

// Saves, wipes the memory, loads and saves again. If a value loses anything in either direction,
// the second file differs from the first.
TEST_F(SettingsFileTest, ReadingAndWritingAgainIsByteIdentical)
{
    settings_load();
    settings_wait_writer();
    // Values that are stored in another form than they are written.
    app_settings.messages_shown = 5;
    app_settings.fast_forward_index = 5;
    app_settings.fullscreen_mode = 2;
    app_settings.browser_col_order[0] = 6;
    // Fills the order as 6,0,1,2,3,4,5, so each column still appears exactly once.
    for (int i = 1; i < 7; i++) app_settings.browser_col_order[i] = i - 1;
    // The file holds a percentage, the core a fraction of 65536: 37 percent becomes 24248. Turned
    // back, 24248 * 100 / 65536 is just under 37, so a writer that cut off instead of rounding
    // would store 36 and fail here.
    core_config.lowpass_factor = 37 * 65536 / 100;
    app_settings.players[0].buttons[3] = 0x1'0000'0000ull;  // a DirectInput mask above 32 bits
    app_settings.players[1].buttons2[0] = 0x8000'0000ull;   // written negative
    app_settings.game_folder_count = 2;
    std::snprintf(app_settings.game_folders[0], 512, "C:\\Games");
    std::snprintf(app_settings.game_folders[1], 512, "D:\\More Games");
    std::snprintf(app_settings.recent_files[0], 512, "C:\\Games\\sonic.md");
    favorites_set("C:\\Games\\sonic.md", 1);
    app_settings.disc32x_count = 1;
    app_settings.disc32x_list[0] = 0xdeadbeef;
    save_and_wait();
    std::string first = read_file(ini);

    // Puts the defaults back in memory, so the settings checked below can only have come from the
    // file.
    settings_defaults();
    settings_load();
    EXPECT_EQ(app_settings.messages_shown, 5);
    EXPECT_EQ(app_settings.fast_forward_index, 5);
    EXPECT_EQ(app_settings.fullscreen_mode, 2);
    EXPECT_EQ(app_settings.browser_col_order[0], 6);
    EXPECT_EQ(core_config.lowpass_factor, 37u * 65536 / 100);
    EXPECT_EQ(app_settings.players[0].buttons[3], 0x1'0000'0000ull);
    EXPECT_EQ(app_settings.players[1].buttons2[0], 0x8000'0000ull);
    EXPECT_EQ(app_settings.disc32x_list[0], 0xdeadbeefu);
    // The entry was added as "C:\Games\sonic.md"; the lookup ignores letter case.
    EXPECT_TRUE(favorites_contains("c:\\games\\SONIC.md"));
    save_and_wait();
    EXPECT_EQ(read_file(ini), first);
    // The favourites list outlives the test, so the entry is taken out again.
    favorites_set("C:\\Games\\sonic.md", 0);
}

namespace {

// The file's lines by "section/key".
std::map<std::string, std::string> values_of(const std::string &text)
{
    std::map<std::string, std::string> values;
    std::string section;
    for (const std::string &line : lines_of(text)) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        size_t equals = line.find('=');
        // Splits at the first equals sign, so later ones stay in the value. If a key came twice in
        // a section, the last value would win. Lines without an equals sign are passed over.
        if (equals != std::string::npos) values[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// A value other than the default for every plain row of the key table.
void set_other_than_default(const SettingKey &k)
{
    // The offsets of the rows handled here count bytes from the start of app_settings, so one
    // function can write them all without knowing the field names.
    unsigned char *base = (unsigned char *)&app_settings;
    int32_t v = 0;
    // A value above 32 bits that also carries the row's offset. A reader that keeps only the low
    // half, or mixes up two fields, shows up as a mismatch.
    uint64_t v64 = 0x1'0000'0000ull + k.offset;
    switch (k.kind) {
    case SETTING_INT:
    // Takes the upper limit, or the lower one when the default already is the upper: a range of 0
    // to 1 with default 1 gives 0. Either way the value stays in range, so the load has no reason
    // to change it.
    case SETTING_INT_ZERO: v = k.def != k.hi ? k.hi : k.lo; break;
    case SETTING_AS_READ: v = k.def + 7; break;
    case SETTING_FLAG: v = !k.def; break;
    // The row's own section and key serve as text, cut to the field's size, so swapped fields are
    // noticed. It returns at once because the copy below is for 32-bit values only.
    case SETTING_TEXT: std::snprintf((char *)(base + k.offset), k.size, "%s.%s", k.section, k.key); return;
    case SETTING_U64: std::memcpy(base + k.offset, &v64, sizeof(v64)); return;
    // Core rows and rows with codecs are left alone. Core offsets belong to CoreConfig, so writing
    // them through this base would hit unrelated settings; the two functions below set those
    // fields by name.
    default: return;
    }
    std::memcpy(base + k.offset, &v, sizeof(v));
}

// The options the core reads, each within its range and off its default; with
// deinterlacing off the double height is kept as chosen.
void set_core_options_other_than_default()
{
    CoreConfig &c = core_config;
    c.ntsc_filter = 2;
    c.overscan = 2;
    c.interlaced_double_height = 0;
    c.gg_extended_screen = 1;
    c.lcd_ghosting = 50;
    c.enhanced_vscroll = 1;
    c.invert_mouse = 1;
    c.fm_preamp = 180;
    c.psg_preamp = 120;
    c.cdda_volume = 80;
    c.pcm_volume = 90;
    c.low_pass_filter = 2;
    c.hq_psg = 0;
    c.hq_fm = 0;
    c.mono = 1;
    c.ym2612_core = 2;
    c.eq_low_gain = 110;
    c.eq_mid_gain = 120;
    c.eq_high_gain = 130;
    c.eq_low_freq = 300;
    c.eq_high_freq = 9000;
    c.opll_nuked = 0;
    c.ym3438 = 0;
    c.console = 16;
    c.region = 3;
    c.region_order = 4;
    c.vdp_mode = 2;
    c.bios = 2;
    c.lock_on = 1;
    c.address_error = 0;
    c.cd_latency = 0;
    c.cd_image_cache = 1;
    c.no_sprite_limit = 1;
    c.gun_cursor = c.gun_cursor_2 = 0;
    // 45 percent as the core holds it, 29491; the file must show 45 again.
    c.lowpass_factor = 45 * 65536 / 100;
    c.ym2413_mode = 1;
    // The file holds the opposite sense under another name: 1 here is written as lock_ups=0.
    c.no_lock_ups = 1;
    c.pad_type[0] = 1;
    c.pad_type[1] = 2;
}

// Covers the fields whose file form differs from memory or needs its own rule, and the lists. They
// are set by name, and the values must pass the reader's checks, or the round trip would compare
// against a corrected value.
void set_codec_keys_other_than_default()
{
    AppSettings &s = app_settings;
    s.scale = 5;
    s.scaling_filter = 3;
    s.deinterlacing = 0;
    s.sms_show_side_border = 1;
    s.browser_col_extra = 5;
    s.browser_sort_column = 4;
    s.browser_sort2_column = 2;
    s.browser_sort3_column = 5;
    s.renderer = 3;
    s.theme_mode = 4;
    s.ui_style = 1;
    std::snprintf(s.render_filter, sizeof(s.render_filter), "crt");
    s.enhanced_vscroll_limit = 5;
    // Holds each of 0 to 6 once, in an order that is neither ascending nor the one used in the
    // test above.
    const int32_t order[7] = {3, 1, 4, 0, 5, 2, 6};
    std::memcpy(s.browser_col_order, order, sizeof(order));
    // One field, two lines: mode 2 is written as fullscreen_exclusive=1 and
    // fullscreen_true_exclusive=1.
    s.fullscreen_mode = 2;
    s.pad_hotkey_buttons[0] = 0x400;
    s.pad_hotkey_buttons[1] = 0x800;
    // Bit 34, which a 32-bit field would lose. In the file it reads 17179869184.
    s.pad_hotkey_buttons_di[0] = 0x4'0000'0000ull;
    s.pad_hotkey_buttons_di[1] = 0x20;
    configured_port_kinds[0] = 5;
    configured_port_kinds[1] = 9;
    s.turbo_speed = 4;
    s.gun_offset_x2 = 9;
    s.gun_offset_y2 = 2;
    s.hide_searchbar = 0;
    // The file holds a ratio, not this index: 6 is written as 16.
    s.fast_forward_index = 6;
    s.accent = 7;
    s.cursor_idle = 5;
    s.sample_rate = 22050;
    // Ten different key codes, 65 to 74, which end up under cmd100_0 to cmd109_0.
    for (int row = 0; row < 10; row++) s.hotkey_keys[row] = 0x41 + row;
    // Written as 5, one more than the field.
    s.messages_shown = 4;
    s.game_folder_count = 2;
    std::snprintf(s.game_folders[0], 512, "C:\\Games");
    std::snprintf(s.game_folders[1], 512, "D:\\More Games");
    s.excluded_folder_count = 1;
    std::snprintf(s.excluded_folders[0], 512, "C:\\Games\\Betas");
    for (int p = 0; p < 2; p++) {
        PadBinding &b = s.players[p];
        b.device_index = p ? 3 : 1;
        std::snprintf(b.joystick_name, sizeof(b.joystick_name), "Pad %d", p + 1);
        for (int i = 0; i < BINDING_ROWS; i++) {
            // Key codes rise with the row, and player two's are 16 higher, so a swap of rows or
            // players is caught. For player one keys2 gives 0x90 + 11 = 155 at row 11, the value
            // expected for key2_mode.
            b.keys[i] = 0x60 + i + p * 16;
            b.keys2[i] = 0x90 + i + p * 16;
            // One bit for each row, starting at bit 1. Player two also gets bit 40, so those masks
            // need all 64 bits in the file.
            b.buttons[i] = (2ull << i) | (p ? 1ull << 40 : 0);
            b.buttons2[i] = 1ull << (20 + i);
        }
        b.turbo_mask = p ? 0x150 : 0x2A0;
    }
    std::snprintf(s.recent_files[0], 512, "C:\\Games\\sonic.md");
    // The last slot is filled but not the ones between, so a reader that closes gaps would put
    // this path in the wrong place.
    std::snprintf(s.recent_files[9], 512, "C:\\Games\\last.sms");
    s.disc32x_count = 2;
    s.disc32x_list[0] = 0xdeadbeef;
    // The leading zeros matter: the file must show eight digits, 00c0ffee.
    s.disc32x_list[1] = 0x00c0ffee;
    s.disc_plain_count = 1;
    s.disc_plain_list[0] = 0x12345678;
    favorites_set("C:\\Games\\sonic.md", 1);
    favorites_set("C:\\Games\\other.gg", 1);
}

// Stands in for the program's play history through settings_host. The paths are literals, so the
// pointers handed out stay valid for the whole save.
int two_history_count(void) { return 2; }
int two_history_item(int index, const char **path, uint32_t *time)
{
    *path = index ? "C:\\Games\\second.md" : "C:\\Games\\first.md";
    *time = 1700000000u + (uint32_t)index;
    return 1;
}

}  // namespace

TEST(SettingsKeys, EveryCodecRowHasItsReaderAndWriter)
{
    int codec = 0;
    // Counts the rows that need a codec. The codec table is separate from the key table, so a
    // special row added to one but not to the other fails here.
    for (int i = 0; i < setting_key_count; i++) codec += setting_keys[i].kind == SETTING_SPECIAL;
    ASSERT_EQ(setting_codec_count, codec);
    for (int i = 0; i < setting_codec_count; i++) EXPECT_NE(setting_codecs[i].write, nullptr) << i;
}

// Every key of the file holds a value other than its default: each reads back into the
// same field and writes the same line again.
TEST_F(SettingsFileTest, EveryKeyReadsBackWhatWasWritten)
{
    // The port kinds live outside app_settings, so they are given a known value before the
    // defaults are written and read as the baseline.
    configured_port_kinds[0] = configured_port_kinds[1] = 1;
    settings_load();
    settings_wait_writer();
    const std::map<std::string, std::string> defaults = values_of(read_file(ini));

    for (int i = 0; i < setting_key_count; i++) set_other_than_default(setting_keys[i]);
    set_core_options_other_than_default();
    set_codec_keys_other_than_default();
    settings_host.history_count = two_history_count;
    settings_host.history_item = two_history_item;
    save_and_wait();
    // The history is asked for through these callbacks while saving. They come out again only
    // after the writer is done, so the later load runs without them.
    settings_host.history_count = nullptr;
    settings_host.history_item = nullptr;
    const std::string first = read_file(ini);
    const std::map<std::string, std::string> written = values_of(first);

    // The test itself leaves no key at its default (the slot is never read back: every
    // start begins at the first).
    for (int i = 0; i < setting_key_count; i++) {
        const SettingKey &k = setting_keys[i];
        std::string name = std::string(k.section) + "/" + k.key;
        // Revision rows and the state slot are not expected to change. A key that the first file
        // did not have offers no default to compare with.
        if (k.kind == SETTING_REVISION || !std::strcmp(k.key, "state_slot") || !defaults.count(name)) continue;
        // Stops the test when a key is absent, since at() on the next line would throw for it.
        ASSERT_TRUE(written.count(name)) << name;
        EXPECT_NE(written.at(name), defaults.at(name)) << name;
    }
    // The keys with codecs write their own fields in the file's form.
    static const struct {
        // The name has the "section/key" form that values_of builds. The values are spelled out by
        // hand, so a writer and a reader that share the same mistake cannot hide it from this
        // table.
        const char *name, *value;
    } lines[] = {
        {"video/scale", "5"},
        {"video/scaling_filter", "3"},
        {"video/deinterlacing", "0"},
        {"video/sms_show_side_border", "1"},
        {"video/browser_col_extra", "5"},
        {"video/browser_sort_column", "4"},
        {"video/browser_sort2_column", "2"},
        {"video/browser_sort3_column", "5"},
        {"video/renderer", "3"},
        {"video/theme_mode", "4"},
        {"video/ui_style", "1"},
        {"video/render_filter", "crt"},
        {"video/enhanced_vscroll_limit", "5"},
        {"video/browser_col_order", "3,1,4,0,5,2,6"},
        {"video/fullscreen_exclusive", "1"},
        {"video/fullscreen_true_exclusive", "1"},
        {"input/pad_fast_forward", "1024"},
        {"input/pad_fast_forward_di", "17179869184"},
        {"input/pad_rewind", "2048"},
        {"input/pad_rewind_di", "32"},
        {"input/gun_cursor", "0"},
        {"input/port_a", "5"},
        {"input/port_b", "9"},
        {"input/turbo_speed", "4"},
        {"input/gun_offset_x2", "9"},
        {"input/gun_offset_y2", "2"},
        {"general/hide_searchbar", "0"},
        {"general/state_slot", "0"},
        {"general/fast_forward_ratio", "16"},
        {"general/accent", "7"},
        {"general/cursor_idle", "5"},
        {"audio/sample_rate", "22050"},
        {"audio/lowpass_percent", "45"},
        {"audio/ym2413_mode", "1"},
        {"hotkeys/cmd100_0", "65"},
        {"hotkeys/cmd109_0", "74"},
        {"system/lock_ups", "0"},
        {"osd/messages_shown", "5"},
        {"folders/count", "2"},
        {"folders/exclude0", "C:\\Games\\Betas"},
        {"player1/pad_type", "1"},
        {"player1/key2_mode", "155"},
        {"player2/device", "3"},
        {"player2/turbo", "336"},
        {"recent/file9", "C:\\Games\\last.sms"},
        {"cd32x/disc1", "00c0ffee"},
        {"cd32x/plain_count", "1"},
        {"favorites/count", "2"},
        {"history/game1", "1700000001|C:\\Games\\second.md"},
    };
    for (const auto &line : lines) {
        ASSERT_TRUE(written.count(line.name)) << line.name;
        EXPECT_EQ(written.at(line.name), line.value) << line.name;
    }

    // Copies of everything just saved, taken before the memory is wiped. They are what the load
    // has to bring back.
    const AppSettings want = app_settings;
    const CoreConfig want_core = core_config;
    // A fresh object also clears fields that settings_defaults might leave alone, so no old value
    // can pass as one read from the file.
    app_settings = AppSettings();
    // -1 is not among the column numbers 0 to 6, so the order cannot match by accident.
    app_settings.browser_col_order[0] = -1;
    settings_defaults();
    // These are not part of app_settings, so the wipe above misses them. Zero differs from the 5
    // and 9 that the file holds.
    configured_port_kinds[0] = configured_port_kinds[1] = 0;
    while (favorites_count()) favorites_set(favorites_item(0), 0);
    settings_load();

    // Seen as bytes, because the key table names fields by offset. Core rows use the second pair
    // of pointers.
    const unsigned char *got = (const unsigned char *)&app_settings;
    const unsigned char *was = (const unsigned char *)&want;
    const unsigned char *got_core = (const unsigned char *)&core_config;
    const unsigned char *was_core = (const unsigned char *)&want_core;
    for (int i = 0; i < setting_key_count; i++) {
        const SettingKey &k = setting_keys[i];
        switch (k.kind) {
        case SETTING_INT:
        case SETTING_INT_ZERO:
        case SETTING_AS_READ:
        case SETTING_FLAG: EXPECT_EQ(std::memcmp(got + k.offset, was + k.offset, sizeof(int32_t)), 0) << k.key; break;
        // Compared as text and not over the whole field, because the bytes after the terminator
        // carry no meaning and may differ.
        case SETTING_TEXT: EXPECT_STREQ((const char *)(got + k.offset), (const char *)(was + k.offset)) << k.key; break;
        case SETTING_U64: EXPECT_EQ(std::memcmp(got + k.offset, was + k.offset, sizeof(uint64_t)), 0) << k.key; break;
        // Core options have one-byte and two-byte fields, so each kind is compared at its own
        // width; a wider compare would take in a neighbouring field.
        case SETTING_CORE8: EXPECT_EQ(got_core[k.offset], was_core[k.offset]) << k.key; break;
        case SETTING_CORE16:
            EXPECT_EQ(std::memcmp(got_core + k.offset, was_core + k.offset, sizeof(int16_t)), 0) << k.key;
            break;
        // Special rows have no single plain field to compare; they are checked by name from here
        // on.
        default: break;
        }
    }

    const AppSettings &s = app_settings;
    EXPECT_EQ(s.scale, want.scale);
    EXPECT_EQ(s.scaling_filter, want.scaling_filter);
    EXPECT_EQ(s.deinterlacing, want.deinterlacing);
    EXPECT_EQ(s.sms_show_side_border, want.sms_show_side_border);
    EXPECT_EQ(s.browser_col_extra, want.browser_col_extra);
    EXPECT_EQ(s.browser_sort_column, want.browser_sort_column);
    EXPECT_EQ(s.browser_sort2_column, want.browser_sort2_column);
    EXPECT_EQ(s.browser_sort3_column, want.browser_sort3_column);
    EXPECT_EQ(s.renderer, want.renderer);
    EXPECT_EQ(s.theme_mode, want.theme_mode);
    EXPECT_EQ(s.ui_style, want.ui_style);
    EXPECT_STREQ(s.render_filter, want.render_filter);
    EXPECT_EQ(s.enhanced_vscroll_limit, want.enhanced_vscroll_limit);
    // The core's own counterpart of the limit: with a limit of 5 the step must be 12 once the file
    // is loaded.
    EXPECT_EQ(core_config.enhanced_vscroll_step, 12);
    EXPECT_EQ(std::memcmp(s.browser_col_order, want.browser_col_order, sizeof(s.browser_col_order)), 0);
    EXPECT_EQ(s.fullscreen_mode, 2);
    EXPECT_EQ(std::memcmp(s.pad_hotkey_buttons, want.pad_hotkey_buttons, sizeof(s.pad_hotkey_buttons)), 0);
    EXPECT_EQ(std::memcmp(s.pad_hotkey_buttons_di, want.pad_hotkey_buttons_di, sizeof(s.pad_hotkey_buttons_di)), 0);
    EXPECT_EQ(core_config.gun_cursor, 0);
    EXPECT_EQ(core_config.gun_cursor_2, 0);
    EXPECT_EQ(configured_port_kinds[0], 5);
    EXPECT_EQ(configured_port_kinds[1], 9);
    // Loading must also pass the chosen kinds on to the input slots that are in use, not only
    // store them as configured.
    EXPECT_EQ(input_slots.port_kind[0], 5);
    EXPECT_EQ(input_slots.port_kind[1], 9);
    EXPECT_EQ(s.turbo_speed, want.turbo_speed);
    EXPECT_EQ(s.gun_offset_x2, want.gun_offset_x2);
    EXPECT_EQ(s.gun_offset_y2, want.gun_offset_y2);
    EXPECT_EQ(s.hide_searchbar, want.hide_searchbar);
    // Compared with 0 and not with the saved copy, since each start begins at the first slot.
    EXPECT_EQ(s.state_slot, 0);
    EXPECT_EQ(s.fast_forward_index, want.fast_forward_index);
    EXPECT_EQ(s.accent, want.accent);
    EXPECT_EQ(s.cursor_idle, want.cursor_idle);
    EXPECT_EQ(s.sample_rate, want.sample_rate);
    EXPECT_EQ(core_config.lowpass_factor, want_core.lowpass_factor);
    EXPECT_EQ(core_config.ym2413_mode, want_core.ym2413_mode);
    EXPECT_EQ(core_config.no_lock_ups, want_core.no_lock_ups);
    EXPECT_EQ(std::memcmp(s.hotkey_keys, want.hotkey_keys, sizeof(s.hotkey_keys)), 0);
    EXPECT_EQ(s.messages_shown, want.messages_shown);
    EXPECT_EQ(s.game_folder_count, 2);
    EXPECT_STREQ(s.game_folders[1], want.game_folders[1]);
    EXPECT_EQ(s.excluded_folder_count, 1);
    EXPECT_STREQ(s.excluded_folders[0], want.excluded_folders[0]);
    for (int p = 0; p < 2; p++) {
        const PadBinding &b = s.players[p], &w = want.players[p];
        EXPECT_EQ(b.device_index, w.device_index) << p;
        EXPECT_STREQ(b.joystick_name, w.joystick_name) << p;
        EXPECT_EQ(std::memcmp(b.keys, w.keys, sizeof(b.keys)), 0) << p;
        EXPECT_EQ(std::memcmp(b.keys2, w.keys2, sizeof(b.keys2)), 0) << p;
        EXPECT_EQ(std::memcmp(b.buttons, w.buttons, sizeof(b.buttons)), 0) << p;
        EXPECT_EQ(std::memcmp(b.buttons2, w.buttons2, sizeof(b.buttons2)), 0) << p;
        EXPECT_EQ(b.turbo_mask, w.turbo_mask) << p;
        EXPECT_EQ(core_config.pad_type[p], want_core.pad_type[p]) << p;
    }
    EXPECT_STREQ(s.recent_files[0], want.recent_files[0]);
    EXPECT_STREQ(s.recent_files[9], want.recent_files[9]);
    EXPECT_EQ(s.disc32x_count, 2);
    // Only the first two entries count, as disc32x_count says, so the rest of the array is left
    // out.
    EXPECT_EQ(std::memcmp(s.disc32x_list, want.disc32x_list, 2 * sizeof(uint32_t)), 0);
    EXPECT_EQ(s.disc_plain_count, 1);
    EXPECT_EQ(s.disc_plain_list[0], want.disc_plain_list[0]);
    EXPECT_EQ(favorites_count(), 2);
    EXPECT_TRUE(favorites_contains("C:\\Games\\other.gg"));
    // History is not part of settings_load. This call reads it, passes each entry to the host,
    // which the fixture records in hooks.history, and returns how many there were.
    EXPECT_EQ(settings_load_history(), 2);
    ASSERT_EQ(hooks.history.size(), 2u);
    EXPECT_EQ(hooks.history[1], (std::pair<std::string, uint32_t>{"C:\\Games\\second.md", 1700000001u}));

    // The second save needs the same history as the first, or the two files could not be equal.
    settings_host.history_count = two_history_count;
    settings_host.history_item = two_history_item;
    save_and_wait();
    settings_host.history_count = nullptr;
    settings_host.history_item = nullptr;
    EXPECT_EQ(read_file(ini), first);
    while (favorites_count()) favorites_set(favorites_item(0), 0);
}

// A mask whose top bit is bit 31 is written as a signed 32-bit number, so 0x80000000 becomes
// "-2147483648" and 0xFFFFFFFF becomes "-1". From bit 32 upwards it is written unsigned.
TEST(SettingsNumbers, MaskFormatsRoundTrip)
{
    const struct {
        uint64_t value;
        const char *text;
    } cases[] = {
        {0, "0"},           {0x7FFFFFFF, "2147483647"},     {0x80000000, "-2147483648"},
        {0xFFFFFFFF, "-1"}, {0x100000000ull, "4294967296"}, {0xFFFFFFFFFFFFFFFFull, "18446744073709551615"},
    };
    for (const auto &c : cases) {
        char text[32];
        format_u64_decimal(c.value, text);
        EXPECT_STREQ(text, c.text);
        // Parsing has to undo the sign: "-1" gives 0xFFFFFFFF and not 64 set bits. The end pointer
        // is optional.
        EXPECT_EQ(parse_integer_text(text, nullptr), c.value) << c.text;
    }
    const char *end = nullptr;
    // Leading blanks are skipped, and end is left on the first character that is not part of the
    // number.
    EXPECT_EQ(parse_integer_text("  42x", &end), 42u);
    EXPECT_STREQ(end, "x");
}

TEST_F(SettingsFileTest, WriterStoppedMidSaveLeavesTheOldFile)
{
    settings_load();
    settings_wait_writer();
    std::string before = read_file(ini);
    app_settings.scale = 7;
    // The hook runs before the new file takes the old one's place; returning 0 stops the save
    // there, as a crash at that point would.
    settings_write_hook = [](const char *) { return 0; };
    save_and_wait();
    EXPECT_EQ(read_file(ini), before);

    // The next save, not stopped, replaces it whole.
    settings_write_hook = nullptr;
    save_and_wait();
    std::string after = read_file(ini);
    EXPECT_NE(after.find("\r\nscale=7\r\n"), std::string::npos);
    // Only one digit changed, from 3 to 7, so an equal size shows that no line was lost or
    // doubled.
    EXPECT_EQ(after.size(), before.size());
}

namespace {
// Guards gate_open and written_scales, which the test and the writer both use. The writes counter
// is atomic, so the test can poll it without the lock.
std::mutex gate_lock;
std::condition_variable gate_cv;
bool gate_open;
std::atomic<int> writes;
std::vector<std::string> written_scales;

// Notes the scale found in the temporary file, then holds the writer until the test opens the
// gate. It has to run on another thread than the test, which goes on saving meanwhile.
int gated_hook(const char *temporary)
{
    std::string path = temporary;
#ifndef _WIN32
    for (char &c : path)
        if (c == '\\') c = '/';
#endif
    std::string text = read_file(path);
    size_t at = text.find("\r\nscale=");
    {
        std::lock_guard<std::mutex> hold(gate_lock);
        // The search text is 8 characters long, so the value starts at at + 8. Looking for the
        // line end from at + 2 skips the one in front of the key: for "\r\nscale=4\r\n" at 0 the
        // end is 9, and 9 - 0 - 8 = 1 character, "4".
        written_scales.push_back(text.substr(at + 8, text.find("\r\n", at + 2) - at - 8));
    }
    // Raised after the scale is stored, so a test that sees the count knows the entry is there.
    writes++;
    std::unique_lock<std::mutex> hold(gate_lock);
    // The condition is checked before waiting and after each wake-up, so a gate that is already
    // open, or a wake-up without cause, does no harm.
    gate_cv.wait(hold, [] { return gate_open; });
    return 1;
}
}  // namespace

TEST_F(SettingsFileTest, OnlyTheNewestPendingListIsWritten)
{
    settings_load();
    settings_wait_writer();
    // Closed and emptied before the hook goes in, since these variables keep their values between
    // runs.
    gate_open = false;
    writes = 0;
    written_scales.clear();
    settings_write_hook = gated_hook;

    app_settings.scale = 4;
    settings_save();
    while (writes.load() < 1) std::this_thread::yield();
    app_settings.scale = 5;  // queued while the first write runs
    settings_save();
    app_settings.scale = 6;  // replaces the pending list
    settings_save();
    {
        // Changed under the lock, so the writer cannot check the condition, miss the change and
        // then sleep through the notice.
        std::lock_guard<std::mutex> hold(gate_lock);
        gate_open = true;
    }
    gate_cv.notify_all();
    settings_wait_writer();
    // Taken out only once the writer is idle, because the second write still has to pass through
    // it.
    settings_write_hook = nullptr;
    // The save with 5 was still waiting when 6 came and was replaced by it, so it reached no file.
    EXPECT_EQ(written_scales, (std::vector<std::string>{"4", "6"}));
    EXPECT_NE(read_file(ini).find("\r\nscale=6\r\n"), std::string::npos);
}

namespace {

// Puts the byte-order mark first, then two bytes for each character with the high one zero. That
// holds for ASCII only, so the test texts must stay within it.
std::string utf16_of(const std::string &ascii, bool big_endian)
{
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        out += big_endian ? '\0' : c;
        out += big_endian ? c : '\0';
    }
    return out;
}

// Swaps each CR LF for the given end. The text must finish with CR LF, because the loop has no
// case for a last line without one.
std::string with_line_ends(const std::string &crlf_text, const char *end)
{
    std::string out;
    for (size_t at = 0; at < crlf_text.size();) {
        size_t next = crlf_text.find("\r\n", at);
        out += crlf_text.substr(at, next - at) + end;
        at = next + 2;
    }
    return out;
}

}  // namespace

// The same settings saved by an editor in other encodings and line ends read the same,
// and leave no backup or notice.
TEST_F(SettingsFileTest, OtherEncodingsAndLineEndsKeepEveryValue)
{
    // Each count agrees with its entries and both lists are there, so the load has no reason to
    // take the file for a cut one.
    const std::string text = "[video]\r\nscale=3\r\n[folders]\r\ncount=1\r\ndir0=C:\\Games\r\n"
                             "[favorites]\r\ncount=1\r\ngame0=C:\\Games\\sonic.md\r\n";
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"CR LF", text},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 little-endian", utf16_of(text, false)},
        {"UTF-16 big-endian", utf16_of(text, true)},
        {"CR only", with_line_ends(text, "\r")},
        {"LF only", with_line_ends(text, "\n")},
    };
    for (const auto &c : cases) {
        write_file(ini, c.bytes);
        settings_load();
        EXPECT_EQ(app_settings.scale, 3) << c.name;
        EXPECT_EQ(app_settings.game_folder_count, 1) << c.name;
        EXPECT_STREQ(app_settings.game_folders[0], "C:\\Games") << c.name;
        EXPECT_TRUE(favorites_contains("C:\\Games\\sonic.md")) << c.name;
        // Being read in another encoding is no problem worth reporting, as long as the mark or the
        // line ends make it clear.
        EXPECT_STREQ(settings_load_problem(), "") << c.name;
        EXPECT_FALSE(file_exists(ini + ".bak")) << c.name;
        while (favorites_count()) favorites_set(favorites_item(0), 0);
    }
}

// A file cut short, unreadable as text or empty is copied whole before anything replaces
// it, and the user is told.
TEST_F(SettingsFileTest, AFileThatCannotBeReadWholeIsKeptAsABackup)
{
    // Built from settings_ini_path, since the message shows the path in the program's own form,
    // while ini is the form the test opens files with.
    const std::string backup = std::string(settings_ini_path()) + ".bak";
    const std::string cut = "The settings file could not be read whole; a copy of it is kept as " + backup +
                            ". Settings it did not hold are back to their defaults.";
    const struct {
        const char *name;
        // A std::string and not a pointer, because one case starts with a zero byte and needs its
        // length given.
        std::string bytes;
        std::string said;
    } cases[] = {
        {"cut in a list", "[video]\r\nscale=3\r\n[favorites]\r\ncount=3\r\ngame0=C:\\a.md\r\ngame1=C:\\b", cut},
        {"no section at all", std::string("\x00\x01garbage\x02", 10), cut},
        // What the program wrote, ending before the game folders and the favourites.
        {"cut before its lists",
         ";---------------------------------\r\n; Vantrel Configuration File\r\n"
         ";---------------------------------\r\n\r\n[video]\r\nscale=3\r\n[general]\r\nlog=1\r\n",
         cut},
        {"empty", "",
         "The settings file was empty; a copy of it is kept as " + backup + ". Every setting is back to its default."},
    };
    for (const auto &c : cases) {
        write_file(ini, c.bytes);
        // A backup left by the case before must not pass for one made by this load.
        std::remove((ini + ".bak").c_str());
        settings_load();
        EXPECT_TRUE(file_exists(ini + ".bak")) << c.name;
        // The copy holds the bytes as they were on disk, not the text as the reader understood it.
        EXPECT_EQ(read_file(ini + ".bak"), c.bytes) << c.name;
        EXPECT_EQ(std::string(settings_load_problem()), c.said) << c.name;
        // The message stays until it is forgotten, so it is dropped here and does not carry over
        // to the next case.
        settings_load_problem_forget();
        EXPECT_STREQ(settings_load_problem(), "");
        while (favorites_count()) favorites_set(favorites_item(0), 0);
    }
}

// UTF-16 without its byte-order mark is read as such, and kept as a backup with a word
// for the user, since the guess could be wrong; a hand-written file without lists is whole.
TEST_F(SettingsFileTest, UnmarkedUtf16IsReadAndKeptAsABackup)
{
    const std::string text = "[video]\r\nscale=3\r\n[folders]\r\ncount=1\r\ndir0=C:\\Games\r\n"
                             "[favorites]\r\ncount=1\r\ngame0=C:\\Games\\sonic.md\r\n";
    for (bool big : {false, true}) {
        // The first two bytes are the mark; without them only the pattern of zero bytes tells the
        // order.
        std::string bytes = utf16_of(text, big).substr(2);
        write_file(ini, bytes);
        std::remove((ini + ".bak").c_str());
        settings_load();
        EXPECT_EQ(app_settings.scale, 3) << big;
        EXPECT_STREQ(app_settings.game_folders[0], "C:\\Games") << big;
        EXPECT_TRUE(favorites_contains("C:\\Games\\sonic.md")) << big;
        EXPECT_EQ(read_file(ini + ".bak"), bytes) << big;
        EXPECT_NE(std::string(settings_load_problem())
                      .find("in UTF-16 without the mark that tells its encoding. It "
                            "was read as such, and a copy of it is kept as "),
                  std::string::npos)
            << settings_load_problem();
        settings_load_problem_forget();
        while (favorites_count()) favorites_set(favorites_item(0), 0);
    }
    // This file has no lists either, but it lacks the heading the program writes. That makes it a
    // short file by hand and not a cut one, so there is no backup and no message.
    write_file(ini, "[general]\r\nlog=1\r\n");
    std::remove((ini + ".bak").c_str());
    settings_load();
    EXPECT_STREQ(settings_load_problem(), "");
    EXPECT_FALSE(file_exists(ini + ".bak"));
}

TEST_F(SettingsFileTest, ListsReadBackWithTheirLimits)
{
    std::string text = "[favorites]\r\ncount=402\r\n";
    // Entry 401 repeats the path of entry 0, which leaves 401 different paths for 400 places. The
    // first 400 are kept in order, so the last one is 399.
    for (int i = 0; i < 402; i++)
        text += "game" + std::to_string(i) + "=C:\\g\\" + std::to_string(i == 401 ? 0 : i) + ".md\r\n";
    // Only the first and last entries are usable. The others have a time of 0, no bar or an empty
    // path, and are left out without ending the read.
    text += "[history]\r\ncount=5\r\n"
            "game0=1700000000|C:\\a.md\r\n"
            "game1=0|C:\\zero.md\r\n"
            "game2=C:\\nobar.md\r\n"
            "game3=1700000001|\r\n"
            "game4=1700000002|C:\\b.md\r\n";
    // The count claims 40 discs, but the list holds 32, so the count is lowered to fit the array.
    // Hashes are read as hexadecimal, in either letter case.
    text += "[cd32x]\r\ncount=40\r\ndisc0=0000abcd\r\nplain_count=1\r\nplain0=FFFFFFFF\r\n";
    text += "[general]\r\nshader_preset_path=" + std::string(1500, 'p') + "\r\n";
    write_file(ini, text);
    settings_load();

    EXPECT_EQ(favorites_count(), 400);
    EXPECT_STREQ(favorites_item(399), "C:\\g\\399.md");
    EXPECT_EQ(app_settings.disc32x_count, 32);
    EXPECT_EQ(app_settings.disc32x_list[0], 0xabcdu);
    EXPECT_EQ(app_settings.disc_plain_list[0], 0xFFFFFFFFu);
    // 1500 characters go into a 512-byte field: 511 are kept and the last byte is the terminator.
    EXPECT_EQ(std::strlen(app_settings.shader_preset_path), 511u);

    EXPECT_EQ(settings_load_history(), 2);
    ASSERT_EQ(hooks.history.size(), 2u);
    EXPECT_EQ(hooks.history[0], (std::pair<std::string, uint32_t>{"C:\\a.md", 1700000000u}));
    EXPECT_EQ(hooks.history[1], (std::pair<std::string, uint32_t>{"C:\\b.md", 1700000002u}));
    while (favorites_count()) favorites_set(favorites_item(0), 0);
}

TEST(SettingsLists, RecentFilesMoveToTheTop)
{
    settings_defaults();
    recent_files_push("C:\\a.md");
    recent_files_push("C:\\b.md");
    // The same file in other letters moves to the top with its new spelling instead of being added
    // twice, so the third slot stays empty.
    recent_files_push("c:\\A.MD");
    EXPECT_STREQ(app_settings.recent_files[0], "c:\\A.MD");
    EXPECT_STREQ(app_settings.recent_files[1], "C:\\b.md");
    EXPECT_STREQ(app_settings.recent_files[2], "");
    for (int i = 0; i < 12; i++) recent_files_push(("C:\\" + std::to_string(i)).c_str());
    EXPECT_STREQ(app_settings.recent_files[0], "C:\\11");
    // Twelve pushes into ten slots: the last, 11, is on top, and the oldest still kept is 2.
    EXPECT_STREQ(app_settings.recent_files[9], "C:\\2");
    // An empty or null path is ignored and pushes nothing down.
    recent_files_push("");
    recent_files_push(nullptr);
    EXPECT_STREQ(app_settings.recent_files[0], "C:\\11");
}

TEST(SettingsLists, FavouritesAddRemoveAndFull)
{
    // The result says whether the list now is as asked. Null, an empty path and a full list give
    // 0; removing what is not there gives 1.
    EXPECT_EQ(favorites_set(nullptr, 1), 0);
    EXPECT_EQ(favorites_set("", 1), 0);
    EXPECT_EQ(favorites_set("C:\\x", 0), 1);  // removing a path that is not there
    for (int i = 0; i < FAVORITES_MAX; i++) ASSERT_EQ(favorites_set(("C:\\f" + std::to_string(i)).c_str(), 1), 1);
    EXPECT_EQ(favorites_set("C:\\one too many", 1), 0);
    // A full list still accepts a path it already has, and the count does not grow.
    EXPECT_EQ(favorites_set("c:\\F5", 1), 1);  // already there, any case
    EXPECT_EQ(favorites_count(), FAVORITES_MAX);
    EXPECT_EQ(favorites_set("C:\\f0", 0), 1);
    // Removing an entry moves the later ones up, which is why the clean-up loops here keep
    // removing item 0 until none are left.
    EXPECT_STREQ(favorites_item(0), "C:\\f1");
    while (favorites_count()) favorites_set(favorites_item(0), 0);
}

TEST_F(SettingsFileTest, DiscListsDropTheOldestAndMoveBetweenLists)
{
    factory_reset_pending = 1;  // keeps the list changes from writing the file
    // Discs are stored by hash, so letter case and the direction of the slashes are evened out
    // before hashing.
    EXPECT_EQ(disc_path_hash("C:/Discs/Game.cue"), disc_path_hash("c:\\discs\\game.cue"));
    EXPECT_EQ(disc_path_hash(""), 2166136261u);
    disc_plain_list_add("C:\\d\\x.cue");
    EXPECT_TRUE(disc_plain_list_contains("c:/d/X.cue"));
    // A disc is in one list at most: adding it here takes it out of the plain list.
    disc32x_list_add("C:\\d\\x.cue");
    EXPECT_TRUE(disc32x_list_contains("C:\\d\\x.cue"));
    EXPECT_FALSE(disc_plain_list_contains("C:\\d\\x.cue"));
    // With x.cue already in the list these additions make one too many, so the first entry has to
    // go. New ones are added at the end.
    for (int i = 0; i < SETTINGS_DISC32X_MAX; i++) disc32x_list_add(("C:\\d\\" + std::to_string(i)).c_str());
    EXPECT_EQ(app_settings.disc32x_count, SETTINGS_DISC32X_MAX);
    EXPECT_FALSE(disc32x_list_contains("C:\\d\\x.cue"));  // the oldest went
    EXPECT_EQ(app_settings.disc32x_list[SETTINGS_DISC32X_MAX - 1], disc_path_hash("C:\\d\\31"));
    disc32x_list_remove("C:\\d\\31");
    EXPECT_EQ(app_settings.disc32x_count, SETTINGS_DISC32X_MAX - 1);
    EXPECT_FALSE(file_exists(ini));
}

// The reset deletes the settings file in use and nothing else, even if a file with the usual name
// lies beside the program.
TEST_F(SettingsFileTest, FactoryResetWithConfigElsewhereDeletesOnlyThatFile)
{
    std::string beside = folder + "/vantrel.ini";
    write_file(beside, "[video]\r\nscale=2\r\n");
    std::string other = folder + "/other.ini";
    write_file(other, "[video]\r\nscale=4\r\n");
    settings_set_ini_path(win(other).c_str());
    factory_reset_pending = 1;
    EXPECT_EQ(settings_factory_reset_files(), 1);
    EXPECT_FALSE(file_exists(other));
    EXPECT_TRUE(file_exists(beside));

    // With the file beside the program, that one goes.
    settings_set_ini_path(win(beside).c_str());
    EXPECT_EQ(settings_factory_reset_files(), 1);
    EXPECT_FALSE(file_exists(beside));
    // While the reset is pending nothing writes the file again.
    settings_save();
    // Loading without a file would normally write the defaults, so it is tried here as well as the
    // save.
    settings_load();
    settings_wait_writer();
    EXPECT_FALSE(file_exists(beside));
}

TEST_F(SettingsFileTest, ConfigOnTheCommandLineChoosesTheFile)
{
    std::string wanted = folder + "/chosen.ini";
    // The option is recognised in any letter case. The null entry is a place for the path, filled
    // in below once its text exists.
    const char *argv[] = {"vantrel", "--fullscreen", "--CONFIG", nullptr, "game.md"};
    std::string w = win(wanted);
    argv[3] = w.c_str();
    // Drops the path set before, so the command line alone decides.
    settings_set_ini_path(nullptr);
    settings_set_command_line(5, argv);
    EXPECT_STREQ(settings_ini_path(), w.c_str());
    // argv and the text in w are local to this test, so the stored command line is cleared before
    // they go.
    settings_set_command_line(0, nullptr);
}

TEST_F(SettingsFileTest, ChangedSettingsAreLoggedWhenLoggingIsOn)
{
    settings_load();
    settings_wait_writer();
    app_settings.log = 1;
    app_settings.scale = 7;
    // Set along with the others so that the last check shows no line about it.
    std::snprintf(app_settings.recent_files[0], 512, "C:\\new.md");  // lists are not compared
    save_and_wait();
    std::string logged = read_file(log);
    EXPECT_NE(logged.find("  Setting changed: [video] scale: 3 -> 7\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("  Setting changed: [general] log: 0 -> 1\n"), std::string::npos);
    EXPECT_EQ(logged.find("[recent]"), std::string::npos);

    // A file missing most keys: 80 lines, then one line with the number left out.
    write_file(ini, "[video]\r\nscale=7\r\n");
    // Emptied so that the count below covers this save only.
    write_file(log, "");
    save_and_wait();
    logged = read_file(log);
    size_t lines = 0;
    for (char c : logged) lines += c == '\n';
    EXPECT_EQ(lines, 81u);
    EXPECT_NE(logged.find("  Setting changed: [video] aspect: (not there) -> 0\n"), std::string::npos);
    EXPECT_NE(logged.find("  Setting changed: and "), std::string::npos);
    EXPECT_EQ(logged.find("[video] scale:"), std::string::npos);
}

namespace {
int long_history_count(void) { return 5000; }
int long_history_item(int index, const char **path, uint32_t *time)
{
    // Static, so the pointer is still good after the return. The next call overwrites the text, so
    // the caller has to use it before asking for the next entry.
    static std::string text;
    text = "C:\\played\\" + std::to_string(index) + ".md";
    *path = text.c_str();
    *time = 1700000000u + (uint32_t)index;
    return 1;
}
}  // namespace

TEST_F(SettingsFileTest, FullQueueDropsTheRestAndStillWritesTheFile)
{
    // What does not fit is reported in the log, so logging must be on for the checks below.
    app_settings.log = 1;
    settings_host.history_count = long_history_count;
    settings_host.history_item = long_history_item;
    save_and_wait();
    settings_host.history_count = nullptr;
    settings_host.history_item = nullptr;

    std::string text = read_file(ini);
    EXPECT_NE(text.find("\r\n[history]\r\ncount=5000\r\ngame0=1700000000|C:\\played\\0.md\r\n"), std::string::npos);
    size_t entries = 0;
    for (const std::string &line : lines_of(text)) entries += !line.empty() && line[0] != ';' && line[0] != '[';
    // Every key line of every section is counted, because the limit applies to the whole file and
    // not to the history alone.
    EXPECT_EQ(entries, (size_t)SETTINGS_QUEUE_MAX);
    std::string logged = read_file(log);
    size_t at = logged.find("  Settings file is full: history/game");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(logged.find(" was not saved\n", at), std::string::npos);
    // The very last entry is named too, so the dropped entries are reported to the end and not
    // just at the first one.
    EXPECT_NE(logged.find("  Settings file is full: history/game4999 was not saved\n"), std::string::npos);
}

// The 19 core options: their registration in the three forms a host may understand (with
// the Turkish set), and their reading into the machine's settings.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw.h"
#include "libretro_core.h"
#include "lumo.h"
#include "lumo_host.h"
#include "lumo_log.h"
#include "mix.h"
#include "sound.h"

namespace {

// Tells the host which options exist and carries its answers into the machine, sound, filter and
// picture settings. The version-2 tables are the single source: register_core_options passes them
// on as they are, copies them into version-1 records, or flattens the English one into plain text,
// depending on what the host reports. Later update_variables asks for each value by key and
// compares its text, applying costly changes only when something differs. Only the strings tie the
// two halves together, so a key or value renamed in a table must be renamed in update_variables
// too.
typedef retro_core_option_v2_definition OptionDef;

// The first string of each record is the key that the options' category field refers to; the null
// record ends the list.
retro_core_option_v2_category option_cats_us[] = {
    {"system", "System", "Configure region / base hardware selection / ROM mapping / Sega CD RAM cart."},
    {"video", "Video", "Configure aspect ratio / LCD filter / video renderer."},
    {"audio", "Audio", "Configure sample rate / emulated audio devices / low pass filter / FM chip type."},
    {"input", "Input", "Configure input devices."},
    {"performance", "Performance", "Configure frameskipping parameters."},
    {"hacks", "Emulation Hacks", "Configure sprite limit removal / processor overclocking."},
    {nullptr, nullptr, nullptr},
};

// Field order: key, title, shorter title for use inside a category, help text, its in-category
// form, category key, values, default. Each value is a pair of the text the host returns and an
// optional label for display; "4/3" is shown as "4:3" but comes back as "4/3". A null pair ends
// the values and a null key ends the table, and the loops in count_defs and register_v0 run on
// without them.
OptionDef option_defs_us[] = {
    {"kestrune_region",
     "System Region",
     "Region",
     "Specify which region the system is from. 'PAL'/'Europe' is 50hz while 'NTSC'/'US' is 60hz. Games may run faster or slower than normal (or produce errors) if the incorrect region is selected.",
     nullptr,
     "system",
     {{"Auto", nullptr},
      {"Japan NTSC", nullptr},
      {"Japan PAL", nullptr},
      {"US", nullptr},
      {"Europe", nullptr},
      {nullptr, nullptr}},
     "Auto"},
    {"kestrune_smstype",
     "Master System Type",
     nullptr,
     "Choose which type of hardware (SMS or Game Gear) the core should emulate when running Master System content.",
     nullptr,
     "system",
     {{"Auto", nullptr},
      {"Game Gear", nullptr},
      {"Master System", nullptr},
      {"SG-1000", nullptr},
      {"SC-3000", nullptr},
      {nullptr, nullptr}},
     "Auto"},
    {"kestrune_smsmapper",
     "Master System ROM Mapping",
     nullptr,
     "Choose which ROM mapper the core should apply. 'Auto' will work for a wide range of content, but in some cases automatic detection fails.",
     nullptr,
     "system",
     {{"Auto", nullptr},
      {"Sega", nullptr},
      {"Codemasters", nullptr},
      {"Korea", nullptr},
      {"Korea MSX", nullptr},
      {"Korea X-in-1", nullptr},
      {"Korea 4-Pak", nullptr},
      {"Korea Janggun", nullptr},
      {"Korea Nemesis", nullptr},
      {"Taiwan 8K RAM", nullptr},
      {nullptr, nullptr}},
     "Auto"},
    {"kestrune_smstms",
     "Master System Palette in TMS modes",
     nullptr,
     "Choose which colour palette should be used when an SMS game runs in one of the SG-1000 graphics modes.",
     nullptr,
     "system",
     {{"SMS", nullptr}, {"SG-1000", nullptr}, {nullptr, nullptr}},
     "SMS"},
    {"kestrune_ramcart",
     "Sega CD RAM Cart",
     nullptr,
     "Emulate a Sega CD RAM cart, used for save game data. WARNING: When enabled, internal save data (BRAM) will be discarded.",
     nullptr,
     "system",
     {{"disabled", nullptr}, {"enabled", nullptr}, {nullptr, nullptr}},
     "disabled"},
    {"kestrune_aspect",
     "Core-Provided Aspect Ratio",
     nullptr,
     "Choose the preferred content aspect ratio. This will only apply when RetroArch's aspect ratio is set to 'Core Provided' in the Video settings.",
     nullptr,
     "video",
     {{"PAR", nullptr}, {"4/3", "4:3"}, {"CRT", nullptr}, {nullptr, nullptr}},
     "PAR"},
    {"kestrune_ggghost",
     "LCD Ghosting Filter",
     nullptr,
     "Apply an image 'ghosting' filter to mimic the display characteristics of the Game Gear and 'Genesis Nomad' LCD panels.",
     nullptr,
     "video",
     {{"off", "disabled"}, {"weak", "Weak"}, {"normal", "Normal"}, {nullptr, nullptr}},
     "off"},
    {"kestrune_renderer",
     "Video Renderer",
     "Renderer",
     "Specify video rendering method. 'Accurate' is slowest, but most exact. 'Good' is faster, but fails if colors change mid-frame too often. 'Fast' renders the complete frame in one pass, and is incompatible with games that rely on mid-frame palette/sprite table updates.",
     nullptr,
     "video",
     {{"accurate", "Accurate"}, {"good", "Good"}, {"fast", "Fast"}, {nullptr, nullptr}},
     "accurate"},
    {"kestrune_sound_rate",
     "Audio Sample Rate (Hz)",
     "Sample Rate (Hz)",
     "Higher values increase sound quality. Lower values may increase performance. Native is the Mega Drive sound chip rate (~53000). Select this if you want the most accurate audio.",
     nullptr,
     "audio",
     {{"16000", nullptr},
      {"22050", nullptr},
      {"32000", nullptr},
      {"44100", nullptr},
      {"native", nullptr},
      {nullptr, nullptr}},
     "44100"},
    {"kestrune_fm_filter",
     "FM filtering",
     nullptr,
     "Enable filtering for Mega Drive FM sound at non-native bitrates. Sound output will improve, at the price of being noticeably slower",
     nullptr,
     "audio",
     {{"off", "disabled"}, {"on", "enabled"}, {nullptr, nullptr}},
     "off"},
    {"kestrune_smsfm",
     "Master System FM Sound Unit",
     nullptr,
     "Enable emulation of the SMS FM Sound Unit. This produces higher quality audio in some games, but non-Japanese titles may fail to run.",
     nullptr,
     "audio",
     {{"off", "disabled"}, {"on", "enabled"}, {nullptr, nullptr}},
     "off"},
    {"kestrune_fmchip",
     "Mega Drive FM chip type",
     nullptr,
     "Select the Mega Drive/Genesis FM chip type. Model 1 Mega Drive/Genesis mostly used YM2612, which produced a distinct distortion. YM3438 was used in model 2 consoles.",
     nullptr,
     "audio",
     {{"ym2612", "YM2612"}, {"ym3438", "YM3438"}, {nullptr, nullptr}},
     "off"},
    {"kestrune_audio_filter",
     "Audio Filter",
     nullptr,
     "Enable a low pass audio filter to better simulate the characteristic sound of a Model 1 Mega Drive/Genesis. Note that only Model 1 and its add-ons (Sega CD, 32X) employed a physical low pass filter.",
     nullptr,
     "audio",
     {{"disabled", nullptr}, {"low-pass", "Low-Pass"}, {nullptr, nullptr}},
     "disabled"},
    {"kestrune_lowpass_range",
     "Low-Pass Filter %",
     nullptr,
     "Specify the cut-off frequency of the low pass audio filter. A higher value increases the perceived 'strength' of the filter, since a wider range of the high frequency spectrum is attenuated.",
     nullptr,
     "audio",
     {{"5", nullptr},  {"10", nullptr}, {"15", nullptr}, {"20", nullptr}, {"25", nullptr},
      {"30", nullptr}, {"35", nullptr}, {"40", nullptr}, {"45", nullptr}, {"50", nullptr},
      {"55", nullptr}, {"60", nullptr}, {"65", nullptr}, {"70", nullptr}, {"75", nullptr},
      {"80", nullptr}, {"85", nullptr}, {"90", nullptr}, {"95", nullptr}, {nullptr, nullptr}},
     "60"},
    {"kestrune_mouse_speed",
     "Mouse Speed",
     nullptr,
     "Select the mouse sensivity. This setting is used by both the Sega Mouse and the Pico Pen. Higher values increase the mouse speed.",
     nullptr,
     "input",
     {{"0.1", nullptr},
      {"0.2", nullptr},
      {"0.3", nullptr},
      {"0.5", nullptr},
      {"0.7", nullptr},
      {"1.0", nullptr},
      {"1.3", nullptr},
      {"1.6", nullptr},
      {"2.0", nullptr},
      {"2.5", nullptr},
      {nullptr, nullptr}},
     "1.0"},
    {"kestrune_frameskip",
     "Frameskip",
     nullptr,
     "Skip frames to avoid audio buffer under-run (crackling). Improves performance at the expense of visual smoothness. 'Auto' skips frames when advised by the frontend. 'Manual' utilises the 'Frameskip Threshold (%)' setting.",
     nullptr,
     "performance",
     {{"disabled", nullptr}, {"auto", "Auto"}, {"manual", "Manual"}, {nullptr, nullptr}},
     "disabled"},
    {"kestrune_frameskip_threshold",
     "Frameskip Threshold (%)",
     nullptr,
     "When 'Frameskip' is set to 'Manual', specifies the audio buffer occupancy threshold (percentage) below which frames will be skipped. Higher values reduce the risk of crackling by causing frames to be dropped more frequently.",
     nullptr,
     "performance",
     {{"15", nullptr},
      {"18", nullptr},
      {"21", nullptr},
      {"24", nullptr},
      {"27", nullptr},
      {"30", nullptr},
      {"33", nullptr},
      {"36", nullptr},
      {"39", nullptr},
      {"42", nullptr},
      {"45", nullptr},
      {"48", nullptr},
      {"51", nullptr},
      {"54", nullptr},
      {"57", nullptr},
      {"60", nullptr},
      {nullptr, nullptr}},
     "33"},
    {"kestrune_sprlim",
     "No Sprite Limit",
     nullptr,
     "Removes the original sprite-per-scanline hardware limit. This reduces flickering but can cause visual glitches, as some games exploit the hardware limit to generate special effects.",
     nullptr,
     "hacks",
     {{"disabled", nullptr}, {"enabled", nullptr}, {nullptr, nullptr}},
     "disabled"},
    {"kestrune_overclk68k",
     "68K Overclock",
     nullptr,
     "Overclock the emulated 68K chip. Can reduce slowdown, but may cause glitches.",
     nullptr,
     "hacks",
     {{"disabled", nullptr},
      {"+25%", nullptr},
      {"+50%", nullptr},
      {"+75%", nullptr},
      {"+100%", nullptr},
      {"+200%", nullptr},
      {"+400%", nullptr},
      {nullptr, nullptr}},
     "disabled"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

retro_core_options_v2 options_us = {option_cats_us, option_defs_us};

// The Turkish records name no category, so this list holds just its terminator.
retro_core_option_v2_category option_cats_tr[] = {{nullptr, nullptr, nullptr}};

// Only titles, help and labels are translated. The value strings stay as update_variables compares
// them: "Europe" is displayed as "Avrupa" but still returned as "Europe".
OptionDef option_defs_tr[] = {
    {"kestrune_input1",
     "Giriş cihazı 1",
     nullptr,
     "Hangi tür kontrolör'ün yuva 1'e takılı olduğunu seçin.",
     nullptr,
     nullptr,
     {{"3 button pad", nullptr}, {"6 button pad", nullptr}, {"None", "hiçbiri"}, {nullptr, nullptr}},
     "3 button pad"},
    {"kestrune_input2",
     "Giriş cihazı 2",
     nullptr,
     "Hangi tür kontrolör'ün yuva 2'e takılı olduğunu seçin",
     nullptr,
     nullptr,
     {{"3 button pad", nullptr}, {"6 button pad", nullptr}, {"None", "hiçbiri"}, {nullptr, nullptr}},
     "3 button pad"},
    {"kestrune_sprlim",
     "Sprite sınırı yok",
     nullptr,
     "Sprite sınırını kaldırmak için bunu etkinleştirin.",
     nullptr,
     nullptr,
     {{"disabled", nullptr}, {"enabled", nullptr}, {nullptr, nullptr}},
     "disabled"},
    {"kestrune_ramcart",
     "Sega CD RAM Kartuşu",
     nullptr,
     "Oyun verilerini kaydetmek için kullanılan bir MegaCD RAM kartuşunu taklit edin.",
     nullptr,
     nullptr,
     {{"disabled", nullptr}, {"enabled", nullptr}, {nullptr, nullptr}},
     "disabled"},
    {"kestrune_region",
     "Bölge",
     nullptr,
     "Belirli bir bölgeye zorlayın.",
     nullptr,
     nullptr,
     {{"Auto", "Otomatik"},
      {"Japan NTSC", "Japonya NTSC"},
      {"Japan PAL", "Japonya PAL"},
      {"US", nullptr},
      {"Europe", "Avrupa"},
      {nullptr, nullptr}},
     "Auto"},
    {"kestrune_aspect",
     "Core tarafından belirlenen en boy oranı",
     nullptr,
     "Core tarafından sağlanan en boy oranını seçin. RetroArch'ın en boy oranı, Video ayarlarında sağlanan Core olarak ayarlanmalıdır.",
     nullptr,
     nullptr,
     {{"PAR", nullptr}, {"4/3", nullptr}, {"CRT", nullptr}, {nullptr, nullptr}},
     "PAR"},
    {"kestrune_overclk68k",
     "68K Hızaşırtma",
     nullptr,
     "Öykünülmüş 68K yongasına Hızaşırtma uygulayın.",
     nullptr,
     nullptr,
     {{"disabled", nullptr},
      {"+25%", nullptr},
      {"+50%", nullptr},
      {"+75%", nullptr},
      {"+100%", nullptr},
      {"+200%", nullptr},
      {"+400%", nullptr},
      {nullptr, nullptr}},
     "disabled"},
    {"kestrune_audio_filter",
     "Ses Filtresi",
     nullptr,
     "Model 1 Mega Drive/Genesis'in karakteristik sesini daha iyi simüle etmek için düşük geçişli bir ses filtresini etkinleştirin. Yalnızca Model 1 ve eklentilerinin (Sega CD, 32X) fiziksel bir alçak geçiş filtresi kullandığını unutmayın. Master System ve Pico başlıklarında bu ayar yok sayılır.",
     nullptr,
     nullptr,
     {{"disabled", "devre dışı"}, {"low-pass", "alçak geçiş"}, {nullptr, nullptr}},
     "disabled"},
    {"kestrune_lowpass_range",
     "Alçak geçiş filtresi %",
     nullptr,
     "Düşük geçişli ses filtresinin kesme frekansını belirtin. Daha yüksek bir değer, yüksek frekans spektrumunun daha geniş bir aralığı azaltıldığı için filtrenin algılanan 'gücünü' arttırır.",
     nullptr,
     nullptr,
     {{"5", nullptr},  {"10", nullptr}, {"15", nullptr}, {"20", nullptr}, {"25", nullptr},
      {"30", nullptr}, {"35", nullptr}, {"40", nullptr}, {"45", nullptr}, {"50", nullptr},
      {"55", nullptr}, {"60", nullptr}, {"65", nullptr}, {"70", nullptr}, {"75", nullptr},
      {"80", nullptr}, {"85", nullptr}, {"90", nullptr}, {"95", nullptr}, {nullptr, nullptr}},
     "60"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

retro_core_options_v2 options_tr = {option_cats_tr, option_defs_tr};

// The position is the host's language number: eighteen nulls put the Turkish set at index 18,
// RETRO_LANGUAGE_TURKISH. Entries after it are null by initialisation, and null means English
// only. A new set must go in at its language's exact index.
retro_core_options_v2 *const options_intl[RETRO_LANGUAGE_LAST] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,     nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &options_tr,
};

bool env(unsigned command, void *data) { return environ_cb && environ_cb(command, data); }

// The local set for the host's language, or NULL.
retro_core_options_v2 *local_options(void)
{
    unsigned language = 0;
    // Language 0 is English, which the main table already covers. The upper bound keeps a host
    // that knows more languages than this libretro.h from reading past the array.
    if (env(RETRO_ENVIRONMENT_GET_LANGUAGE, &language) && language >= 1 && language < RETRO_LANGUAGE_LAST)
        return options_intl[language];
    return nullptr;
}

// Counts up to the record with the null key and leaves that record out, so copies need n + 1
// places.
size_t count_defs(const OptionDef *defs)
{
    size_t n = 0;
    while (defs[n].key) n++;
    return n;
}

// Version-1 copies of a version-2 table (with a terminating empty record); NULL without memory.
retro_core_option_definition *to_v1(const OptionDef *defs)
{
    const size_t n = count_defs(defs);
    // calloc zeroes the extra record, and that record is the terminator.
    retro_core_option_definition *v1 =
        static_cast<retro_core_option_definition *>(std::calloc(n + 1, sizeof(retro_core_option_definition)));
    if (!v1) return nullptr;
    for (size_t i = 0; i < n; i++) {
        // Version 1 has no categories, so the category key and the in-category texts are dropped.
        // Strings are shared with the source table, not copied; the caller frees only the returned
        // array.
        v1[i].key = defs[i].key;
        v1[i].desc = defs[i].desc;
        v1[i].info = defs[i].info;
        // Both versions hold their values in the same fixed-size array type, so the block, with
        // its null pair, can be copied whole.
        std::memcpy(v1[i].values, defs[i].values, sizeof v1[i].values);
        v1[i].default_value = defs[i].default_value;
    }
    return v1;
}

// Builds the oldest form, one string per option: the title, "; ", then the values separated by
// "|". That form has no field for a default and takes the first value as such, so the default is
// moved to the front: the sample rate becomes "Audio Sample Rate (Hz);
// 44100|16000|22050|32000|native". Labels, help and categories are lost.
void register_v0(void)
{
    const size_t n = count_defs(option_defs_us);
    retro_variable *vars = static_cast<retro_variable *>(std::calloc(n + 1, sizeof(retro_variable)));
    // Zeroed so that the clean-up loop can free every entry, including those not reached when an
    // allocation fails halfway.
    char **texts = static_cast<char **>(std::calloc(n, sizeof(char *)));
    bool ok = vars && texts;
    for (size_t i = 0; ok && i < n; i++) {
        const OptionDef &d = option_defs_us[i];
        const char *default_value = d.default_value;
        bool listed = false;
        // Two characters for "; ", then one more per value for its "|". "Frameskip" with disabled,
        // auto and manual gives 9 + 2 + 9 + 5 + 7 = 32, one above the 31 characters written
        // because the first value has no bar; the terminator is added at the malloc.
        size_t length = std::strlen(d.desc) + 2;
        for (int v = 0; d.values[v].value; v++) {
            length += std::strlen(d.values[v].value) + 1;
            if (std::strcmp(d.values[v].value, default_value) == 0) listed = true;
        }
        // A default that is not one of the values gives its place to the first value.
        if (!listed) default_value = d.values[0].value;
        char *text = static_cast<char *>(std::malloc(length + 1));
        if (!text) {
            ok = false;
            break;
        }
        // at is the end of the text so far. The buffer was measured for the whole string, so
        // snprintf's return value is also what it wrote.
        int at = std::snprintf(text, length + 1, "%s; %s", d.desc, default_value);
        for (int v = 0; d.values[v].value; v++)
            if (std::strcmp(d.values[v].value, default_value) != 0)
                at += std::snprintf(text + at, length + 1 - at, "|%s", d.values[v].value);
        texts[i] = text;
        vars[i].key = d.key;
        vars[i].value = text;
    }
    // All or nothing: if one string could not be made, the host gets no list at all.
    if (ok) env(RETRO_ENVIRONMENT_SET_VARIABLES, vars);
    else lumo_log(RETRO_LOG_ERROR, "no memory for the option list\n");
    // texts itself may be null here, when its own allocation failed.
    for (size_t i = 0; texts && i < n; i++) std::free(texts[i]);
    std::free(texts);
    std::free(vars);
}

// The option's value from the host, or NULL.
const char *get_variable(const char *key)
{
    // The value starts as null, so a host that accepts the call but does not know the key gives
    // the same result as a refusal.
    retro_variable v{key, nullptr};
    if (!env(RETRO_ENVIRONMENT_GET_VARIABLE, &v)) return nullptr;
    return v.value;
}

// A null value matches nothing, which lets the result of get_variable be passed in directly, as
// the audio filter option does.
bool is(const char *value, const char *text) { return value && std::strcmp(value, text) == 0; }

void set_option(uint32_t bit, bool on)
{
    if (on) LumoIn.option_word |= bit;
    else LumoIn.option_word &= ~bit;
}

// The machine's native sample rate.
int native_rate(void) { return vout_machine_is_pal() ? 52781 : 53267; }

// "native" is turned into a number when it is read, so a region change leaves the old machine's
// rate behind. The highest listed rate is 44100, so a rate between 52000 and 54000 can only be a
// native one: 53267 becomes 52781 on a move to a 50 Hz machine.
void snap_native_rate(void)
{
    if (LumoIn.sound_rate > 52000 && LumoIn.sound_rate < 54000) LumoIn.sound_rate = native_rate();
}

bool content_loaded(void) { return Lumo.rom != nullptr; }

}  // namespace

// The whole text has to match; atoi runs only on a listed string, so "44100 Hz" gives -1 rather
// than 44100. The answer for "native" depends on the machine's current region, so ask again after
// that changes.
int sound_rate_of(const char *value)
{
    static const char *const listed[] = {"16000", "22050", "32000", "44100"};
    if (!value) return 0;
    if (std::strcmp(value, "native") == 0) return native_rate();
    for (const char *text : listed)
        if (std::strcmp(value, text) == 0) return std::atoi(text);
    return -1;
}

void register_core_options(void)
{
    unsigned version = 0;
    // A host that refuses the question is treated as version 0 and gets the plain strings.
    if (!env(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
    if (version >= 2) {
        // The version-2 tables are static and passed without copying. A null local set leaves the
        // host with the English texts.
        retro_core_options_v2_intl intl{&options_us, local_options()};
        env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, &intl);
    } else if (version == 1) {
        retro_core_options_v2 *local = local_options();
        retro_core_option_definition *us = to_v1(option_defs_us);
        // Null both when the language has no set and when memory ran out; either way the English
        // options are still registered.
        retro_core_option_definition *tr = local ? to_v1(local->definitions) : nullptr;
        if (us) {
            retro_core_options_intl intl{us, tr};
            env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL, &intl);
        } else {
            lumo_log(RETRO_LOG_ERROR, "no memory for the option list\n");
        }
        // The version-1 arrays live only for the call above. free accepts null, so neither needs a
        // check.
        std::free(us);
        std::free(tr);
    } else {
        register_v0();
    }
}

// An option the host does not answer mostly keeps its present setting. Mouse speed, the low-pass
// filter and its range, frameskip and its threshold go back to a default instead. The order
// matters: the region comes before the sound rate, because "native" depends on it, and the
// renderer before the layout replay near the end.
void update_variables(bool first)
{
    const char *v;

    v = get_variable("kestrune_mouse_speed");
    // Converts to tenths. A decimal such as 0.7 has no exact binary form, so the product may land
    // just under a whole number and the cast would drop a step; the 0.001 prevents that. "1.3"
    // gives 13.
    mouse_speed = v ? (int)(std::atof(v) * 10 + 0.001) : 10;

    if ((v = get_variable("kestrune_ramcart"))) set_option(OPT_RAM_CART, is(v, "enabled"));

    // The numbers follow the order of the option's values, 0 for Auto to 4 for SC-3000. Master
    // System, 2, also takes unknown text.
    if ((v = get_variable("kestrune_smstype")))
        LumoIn.sms_hardware = is(v, "Auto")        ? 0
                              : is(v, "Game Gear") ? 1
                              : is(v, "SG-1000")   ? 3
                              : is(v, "SC-3000")   ? 4
                                                   : 2;

    if ((v = get_variable("kestrune_smsfm"))) set_option(OPT_SMS_FM, is(v, "on"));

    if ((v = get_variable("kestrune_smstms"))) LumoIn.tms_palette = is(v, "SG-1000") ? 1 : 0;

    if ((v = get_variable("kestrune_smsmapper"))) {
        // The index in this array is the mapper number stored in the settings, so the order is
        // fixed: "Korea MSX" gives 4. Text that is not in the array leaves 1, the number of
        // "Sega".
        static const char *const mappers[] = {"Auto",          "Sega",         "Codemasters", "Korea",
                                              "Korea MSX",     "Korea X-in-1", "Korea 4-Pak", "Korea Janggun",
                                              "Korea Nemesis", "Taiwan 8K RAM"};
        uint32_t mapper = 1;
        for (uint32_t i = 0; i < sizeof mappers / sizeof *mappers; i++)
            if (is(v, mappers[i])) mapper = i;
        LumoIn.sms_mapper = mapper;
    }

    if ((v = get_variable("kestrune_ggghost"))) vout_ghosting = is(v, "normal") ? 2 : is(v, "weak") ? 1 : 0;

    // Kept for the comparison below; unrecognised text leaves the override as it was.
    const uint16_t old_region = LumoIn.region_override;
    if ((v = get_variable("kestrune_region"))) {
        if (is(v, "Auto")) LumoIn.region_override = 0;
        else if (is(v, "Japan NTSC")) LumoIn.region_override = 1;
        else if (is(v, "Japan PAL")) LumoIn.region_override = 2;
        else if (is(v, "US")) LumoIn.region_override = 4;
        else if (is(v, "Europe")) LumoIn.region_override = 8;
    }
    // Without content there is no machine to retune, so the override is just stored.
    const bool region_changed = content_loaded() && LumoIn.region_override != old_region;
    if (region_changed) {
        // snap_native_rate reads the machine's PAL flag, so it has to follow the region detection,
        // and LsndRerate comes last to take up the corrected rate.
        LumoDetectRegion();
        LumoLoopPrepare();
        snap_native_rate();
        LsndRerate(first ? 0 : 1);
    }

    if ((v = get_variable("kestrune_aspect"))) {
        // 0 is not a ratio but the mark for pixel aspect, which fill_av_info works out from width
        // and height. The stored value is one of these three constants or the starting 0, so the
        // exact float comparison below is reliable.
        const float aspect = is(v, "4/3") ? 4.0f / 3.0f : is(v, "CRT") ? 1.29911f : 0.0f;
        if (aspect != vout_aspect) libretro_update_geometry = true;
        vout_aspect = aspect;
    }

    if ((v = get_variable("kestrune_sprlim"))) set_option(OPT_NO_SPRITE_LIMIT, is(v, "enabled"));

    // atoi stops at the percent sign: "+25%" gives 25 and "+400%" gives 400. Text without the
    // plus, such as "disabled", gives 0.
    if ((v = get_variable("kestrune_overclk68k")))
        LumoIn.overclock_percent = v[0] == '+' ? (uint16_t)std::atoi(v + 1) : 0;

    if ((v = get_variable("kestrune_fmchip"))) set_option(OPT_YM2612_MODEL, is(v, "ym2612"));

    if ((v = get_variable("kestrune_fm_filter"))) set_option(OPT_FM_FIR, is(v, "on"));

    // The old state is saved because the two lines that follow overwrite the flag and the strength
    // with defaults before the options are read.
    const bool old_lowpass = (LumoIn.option_word & OPT_LOWPASS) != 0;
    const int32_t old_alpha = LumoIn.lowpass_alpha;
    LumoIn.option_word &= ~OPT_LOWPASS;
    if (is(get_variable("kestrune_audio_filter"), "low-pass")) LumoIn.option_word |= OPT_LOWPASS;
    // The strength is a fraction of 65536. 39321 is what the default of 60 percent gives: 60 *
    // 65536 / 100, rounded down.
    LumoIn.lowpass_alpha = 39321;
    if ((v = get_variable("kestrune_lowpass_range")))
        LumoIn.lowpass_alpha = (int32_t)((int64_t)std::atoi(v) * 65536 / 100);
    const bool lowpass = (LumoIn.option_word & OPT_LOWPASS) != 0;
    // Storing new filter states also zeroes their other two fields, so it happens only on a real
    // change; otherwise each option update would restart the filter in the middle of the sound.
    if (lowpass != old_lowpass || LumoIn.lowpass_alpha != old_alpha) {
        // The rest of the fraction, scaled from 65536 to 4096: 60 percent gives (65536 - 39321) >>
        // 4 = 1638, and 95 percent gives 204. With the filter off the coefficient is the full
        // 4096, the same as a strength of 0.
        const int32_t coef = lowpass ? (65536 - LumoIn.lowpass_alpha) >> 4 : 4096;
        lfi2 = MixFilterState{coef, 0, 0};
        rfi2 = MixFilterState{coef, 0, 0};
    }

    // Needed by the last test of the function, since the type is reset here and read again.
    const int old_frameskip = frameskip_type;
    frameskip_type = 0;
    if ((v = get_variable("kestrune_frameskip"))) frameskip_type = is(v, "auto") ? 1 : is(v, "manual") ? 2 : 0;

    frameskip_threshold = 33;
    if ((v = get_variable("kestrune_frameskip_threshold"))) frameskip_threshold = std::atoi(v);

    const int old_format = vout_format;
    if ((v = get_variable("kestrune_renderer"))) {
        // Only the accurate renderer draws 16-bit pixels by itself; with the other two the frame
        // is 16-bit only when 32X hardware is present.
        const int has_32x = (LumoIn.hardware & HW_32X) != 0;
        if (is(v, "fast")) {
            vout_format = VOUT_FAST;
            vout_16bit = has_32x;
        } else if (is(v, "good")) {
            vout_format = VOUT_GOOD;
            vout_16bit = has_32x;
        } else if (is(v, "accurate")) {
            vout_format = VOUT_ACCURATE;
            vout_16bit = 1;
        } else {
            // Unknown text keeps the current renderer, but the flag is worked out again because
            // the 32X may have come or gone since.
            vout_16bit = vout_format == VOUT_ACCURATE ? 1 : has_32x;
        }
        apply_renderer();
    }

    if ((v = get_variable("kestrune_sound_rate"))) {
        int rate = sound_rate_of(v);
        // v is not null here, so the 0 that sound_rate_of gives for a missing value cannot occur;
        // only unlisted text needs replacing.
        if (rate < 0) {
            lumo_log(RETRO_LOG_WARN, "kestrune_sound_rate: \"%s\" is not a rate of the option; 44100 Hz\n", v);
            rate = 44100;
        }
        // An unchanged rate skips both the sound rebuild and the new audio-video record. After a
        // region change the snapped rate usually matches already, so LsndRerate does not run
        // twice.
        if (rate != LumoIn.sound_rate) {
            LumoIn.sound_rate = rate;
            LsndRerate(first ? 0 : 1);
            libretro_update_av_info = true;
        }
    }

    // Lines of another renderer may still be in the frame. Replaying the last mode clears it and,
    // for 16-bit output, points the renderer at it again. With no mode set yet there is nothing to
    // replay.
    if (vout_format != old_format && vout_buf && vm_current_start_line != -1 && vm_current_line_count != -1 &&
        vm_current_start_col != -1 && vm_current_col_count != -1)
        emu_video_mode_change(vm_current_start_line, vm_current_line_count, vm_current_start_col, vm_current_col_count);

    // Runs last, when the frameskip type, region and sound rate have settled. The call from
    // retro_init leaves it out.
    if (!first && (frameskip_type != old_frameskip || region_changed)) init_frameskip();
}

int renderer_out_format(void)
{
    // The fast renderer asks for no line output because apply_renderer switches it to whole frames
    // through OPT_FULL_FRAME.
    return vout_format == VOUT_FAST ? OUT_FORMAT_NONE : vout_format == VOUT_GOOD ? OUT_FORMAT_8BIT : OUT_FORMAT_555;
}

// Chooses the target from vout_format and vout_16bit, so both must be set before the call. 16-bit
// output goes straight into vout_buf, and 8-bit output without a 32X goes to the renderer's own
// frame, LumoDraw2FB_. If 16-bit output is wanted but no mode has been set, the width is still -1
// and the buffer is left alone; emu_video_mode_change sets it when the first mode arrives.
void apply_renderer(void)
{
    // Cleared first, so that leaving the fast renderer also ends whole-frame drawing.
    LumoIn.option_word &= ~OPT_FULL_FRAME;
    const int has_32x = (LumoIn.hardware & HW_32X) != 0;
    if (vout_format == VOUT_FAST) LumoIn.option_word |= OPT_FULL_FRAME;
    LumoDrawSetOutFormat(renderer_out_format(), 0);
    // With the 32X, its compositor and the Mega Drive renderer as the draw mode wants them.
    if (vout_16bit && vout_buf && vm_current_col_count > 0 && vm_current_col_count <= VOUT_MAX_WIDTH)
        LumoDrawSetOutBuf(vout_buf, vm_current_col_count * 2);
    else if (!vout_16bit && !has_32x) LumoDrawSetOutBufMD(LumoDraw2FB_, FRAME_STRIDE);
    Lumo.m.palette_dirty = 1;
}

// The Settings window's table. Tooltips are for the user: what the option does and when
// to change it.
#include "settings_table.h"

#include "base/command_ids.h"

namespace {

// Expands to two initializers, the element count and the array itself, which fill the neighbouring
// count and names fields of a row. The argument must be a real array: with a pointer the sizeof
// division would still compile but give a wrong count. N(view_modes) becomes 2, view_modes, so
// adding a name to an array updates the count by itself.
#define N(a) (int32_t)(sizeof(a) / sizeof((a)[0])), a
// Opens a titled group. Only the label is filled: the command is 0 and there is no tooltip, so
// settings_entry_takes_line counts no line for the heading. In the tables below groups are never
// nested, and each one is closed with GROUP_END before the next begins.
#define GROUP(label)                                     \
    {                                                    \
        SETTINGS_GROUP, 0, label, 0, 0, nullptr, nullptr \
    }
// Closes the group opened by the last GROUP. It has no label, command or tooltip, so code that
// walks the rows must look at the type before it reads the label, which is null here.
#define GROUP_END                                              \
    {                                                          \
        SETTINGS_GROUP_END, 0, nullptr, 0, 0, nullptr, nullptr \
    }
// Stands between a GROUP_END and the next GROUP, once in each of the six tables. Keep it outside a
// group, or the group would be split by it. Its label is null as well.
#define COLUMN_BREAK                                              \
    {                                                             \
        SETTINGS_COLUMN_BREAK, 0, nullptr, 0, 0, nullptr, nullptr \
    }
// An on/off row with a single command. The choice count is 0 and the names are null, so
// settings_choice_name finds no text for a check's command.
#define CHECK(label, cmd, tip)                         \
    {                                                  \
        SETTINGS_CHECK, 0, label, cmd, 0, nullptr, tip \
    }
// Has the same fields as CHECK and differs only in the type. A button holds no value, which is why
// Restore Defaults passes over it.
#define BUTTON(label, cmd, tip)                         \
    {                                                   \
        SETTINGS_BUTTON, 0, label, cmd, 0, nullptr, tip \
    }
// One command stands for each name: cmd belongs to names[0], cmd + 1 to names[1] and so on. The
// command ids must therefore be consecutive and in the order of the names. With
// CMD_SCALING_NEAREST as cmd, "Bilinear" at index 2 is CMD_SCALING_NEAREST + 2. Inserting,
// removing or moving a name without the same change to the ids makes the later names stand for the
// wrong commands.
#define CHOICE(label, cmd, names, tip)                \
    {                                                 \
        SETTINGS_CHOICE, 0, label, cmd, N(names), tip \
    }
// The items are known only at run time, so the row has a count of 0 and no names. The texts come
// through the fetch and cache functions of settings_state.h, and settings_choice_name cannot
// supply them from this row.
#define LIST(label, cmd, tip)                                 \
    {                                                         \
        SETTINGS_RUNTIME_LIST, 0, label, cmd, 0, nullptr, tip \
    }

// Index 0 goes with CMD_LIST_VIEW itself and index 1 with the id after it, so the list view must
// stay first.
const char *const view_modes[] = {"List View", "Grid View"};
const char *const styles[] = {"Classic", "Modern"};
// Ten names, so CMD_THEME_SYSTEM needs ten consecutive ids. The three plain themes hold offsets 0
// to 2 and the gem themes 3 to 9; "Ruby" is CMD_THEME_SYSTEM + 4.
const char *const themes[] = {"System",  "Light",    "Dark",  "Sapphire",   "Ruby",
                              "Emerald", "Amethyst", "Amber", "Aquamarine", "Diamond"};
// Default comes first and the 19 colours follow in alphabetical order. A new colour put in its
// alphabetical place shifts the offset of each one after it: "Teal" is now CMD_ACCENT + 17 and
// would become + 18.
const char *const accents[] = {"Default", "Blue", "Brown",    "Crimson", "Gold",   "Gray",   "Green",
                               "Indigo",  "Lime", "Magenta",  "Navy",    "Olive",  "Orange", "Pink",
                               "Purple",  "Red",  "Sky Blue", "Teal",    "Violet", "Yellow"};
// Cancel and Restore Defaults both leave this choice alone because it acts after a restart.
const char *const interface_sizes[] = {"Normal", "Large"};
const char *const toolbar_sizes[] = {"Small", "Normal", "Large"};
// Seven steps from small to large, with "Medium" in the middle at offset 3. The toolbar sizes
// above have their own shorter scale, so the same word has another offset there: "Large" is 2 for
// the toolbar and 5 here.
const char *const cover_sizes[] = {"Tiny", "Extra Small", "Small", "Medium", "Medium Large", "Large", "Extra Large"};
const char *const cover_frames[] = {"Square", "Box (Portrait)", "Wide"};

// The rows of the General page in table order. The table holds only text and command ids. Whether
// a row is checked or greyed is answered by settings_command_state, so a tooltip that says when a
// row is greyed, as for Mute When Inactive, has to be kept in step with the rules there by hand.
const SettingsEntry general_rows[] = {
    GROUP("View"),
    LIST("Language:", CMD_LANGUAGE_SYSTEM,
         "The language of the menus, windows and messages. Changing it asks to restart the program.\n"
         "System: the language of Windows, if there is a file for it in the Languages folder (English if "
         "not).\nEnglish: the built-in text.\nOther names: a .po file of the Languages folder."),
    CHOICE("View Mode:", CMD_LIST_VIEW, view_modes,
           "How the game browser shows your games: a list with details, or a grid of covers."),
    CHOICE("Style:", CMD_STYLE_CLASSIC, styles,
           "The look of the windows and controls.\nClassic: plain square controls.\nModern: rounded "
           "controls and softer colours."),
    CHOICE("Theme:", CMD_THEME_SYSTEM, themes,
           "The colours of the program. System follows the light or dark choice of Windows; Light and "
           "Dark are fixed; the gem themes are dark looks tinted with their colour."),
    CHOICE("Accent Color:", CMD_ACCENT, accents,
           "The colour of selections, tabs and highlights. Default uses the accent colour of Windows."),
    CHECK("Colorful Icons", CMD_COLOR_ICONS, "Show the toolbar and menu icons in colour instead of one plain colour."),
    CHECK("High Contrast Mode", CMD_HIGH_CONTRAST,
          "Follow the high contrast colours of Windows while they are switched on. Style, Theme and "
          "Accent Color are grayed then and come back when high contrast is off."),
    CHOICE("Interface Size:", CMD_UI_SIZE_NORMAL, interface_sizes,
           "The size of text and controls in the program's windows. Large suits high-resolution or "
           "distant screens. Changing it asks to restart the program."),
    CHOICE("Toolbar Icon Size:", CMD_TOOLBAR_SMALL, toolbar_sizes,
           "The size of the buttons on the game browser's toolbar."),
    GROUP_END,
    GROUP("Covers"),
    CHOICE("Cover Size:", CMD_GRID_SIZE_TINY, cover_sizes,
           "How large the covers are in the grid view of the game browser."),
    CHOICE("Cover Frame:", CMD_COVER_SHAPE, cover_frames,
           "The shape each cover is fitted into: square, a portrait box like a game case, or wide."),
    CHECK("Rounded Cover Corners", CMD_COVER_ROUND, "Draw the covers with rounded corners."),
    CHECK("Show Name Under Covers", CMD_COVER_CAPTION, "Write the game's name under each cover in the grid view."),
    CHECK("Frame Around Cover and Name", CMD_COVER_CARD, "Draw a frame around each cover together with its name."),
    CHECK("Region Flags", CMD_REGION_FLAGS, "Show a small flag for the region of each game (USA, Europe, Japan ...)."),
    CHECK("Console Badge on Covers", CMD_CONSOLE_BADGE,
          "Mark each cover with a small badge of the console the game is for."),
    CHECK("Keep a Cover Cache", CMD_COVER_CACHE,
          "Keep small copies of the covers on disk so that the grid view opens faster. The copies are "
          "made again when a cover changes."),
    BUTTON("Clear Cover Cache", CMD_CLEAR_COVER_CACHE,
           "Delete the stored small copies of the covers. They are made again as the covers are shown."),
    GROUP_END,
    COLUMN_BREAK,
    GROUP("Program Behavior"),
    CHECK("Pause When Inactive", CMD_PAUSE_WHEN_INACTIVE,
          "Pause the game while another window is in front, and go on when you come back."),
    CHECK("Mute When Inactive", CMD_MUTE_UNFOCUSED,
          "Silence the sound while another window is in front. Grayed while Pause When Inactive is on, "
          "except during netplay, where the game cannot pause."),
    CHECK("Keep Only One Instance", CMD_SINGLE_INSTANCE,
          "Opening a game while the program already runs hands the game to the running window instead "
          "of starting a second one."),
    CHECK("Always on Top", CMD_ALWAYS_ON_TOP, "Keep the program's window above all other windows."),
    CHECK("Keep the PC Awake While Playing", CMD_KEEP_AWAKE,
          "Stop the screen saver and sleep while a game runs. Without a game Windows decides as usual."),
    CHECK("Confirm Exit While Playing", CMD_CONFIRM_EXIT, "Ask before the program closes while a game is running."),
    GROUP_END,
    GROUP("Folders"),
    BUTTON("Data Folders...", CMD_DATA_FOLDERS,
           "Choose where each folder beside the program is: BIOS, Cheats, Images (it holds the Bezels, "
           "Covers and Pico Storyware folders), Languages, Profiles, Recordings, Saves, Screenshots, "
           "Shaders and States. Files already in the old place are not moved."),
    BUTTON("Game Folders...", CMD_GAME_FOLDERS, "Choose the folders the game browser searches for your games."),
    GROUP_END,
};

// The scale is the index plus one: offset 0 is 1x and offset 9 is 10x. CMD_WINDOW_SIZE_1X
// therefore needs ten consecutive ids.
const char *const window_sizes[] = {"1x", "2x", "3x", "4x", "5x", "6x", "7x", "8x", "9x", "10x"};
const char *const fullscreen_modes[] = {"Borderless Window", "Exclusive Fullscreen", "True Exclusive Fullscreen"};
// Each sharp kind directly follows its plain kind, and Bicubic stands last at offset 4. The row's
// tooltip describes the kinds by name, so a renamed filter needs its text there changed too.
const char *const scaling_filters[] = {"Nearest", "Sharp Nearest", "Bilinear", "Sharp Bilinear", "Bicubic"};
const char *const aspect_ratios[] = {"Original Console Pixels", "1:1 (Square Pixels)", "4:3 (Standard)",
                                     "16:9 (Widescreen)"};
// The index counts clockwise quarter turns: 1 is 90 degrees, 2 is 180, and 3 is 270 clockwise,
// which is the same as 90 degrees counterclockwise.
const char *const rotations[] = {"None", "90 Degrees Clockwise", "180 Degrees", "90 Degrees Counterclockwise"};
// The order reads like two bits: 1 for top and bottom, 2 for left and right, and 3 for both, which
// is "Show All". A different order would break this pattern as well as the match with the
// commands.
const char *const borders[] = {"Hide All", "Top and Bottom", "Left and Right", "Show All"};
const char *const interlaced_modes[] = {"Single Field", "Double Field"};
const char *const border_colors[] = {"Black", "Dark Gray", "Gray", "White", "Navy", "Dark Green", "Dark Red"};
const char *const renderers[] = {"GDI (Software)", "Direct3D 9", "Direct3D 11", "Direct3D 12"};
// After "Off" at offset 0 the limit is 20 + 10 times the index, so offset 3 is 50 per second.
const char *const redraw_limits[] = {"Off", "30 per Second", "40 per Second", "50 per Second", "60 per Second"};
// Offsets 0 and 1 are the modes without a fixed threshold, and the four manual ones follow from 2
// with rising percentages. "Manual (Below 50% Audio Buffer)" is CMD_FRAMESKIP_OFF + 4.
const char *const frameskips[] = {"Off",
                                  "Auto",
                                  "Manual (Below 25% Audio Buffer)",
                                  "Manual (Below 33% Audio Buffer)",
                                  "Manual (Below 50% Audio Buffer)",
                                  "Manual (Below 75% Audio Buffer)"};
// Shared by Recording Size and Screenshot Size. Each row adds the index to its own first command,
// so "3x" is CMD_RECORDING_SIZE_1X + 2 in one and CMD_SCREENSHOT_SIZE_1X + 2 in the other. A fifth
// size would appear in both rows and need a free id after both runs.
const char *const sizes_1x_4x[] = {"1x", "2x", "3x", "4x"};
// "Automatic" has no rate of its own and stands first. The four named rates double at each step,
// so the rate is 2 Mbit/s times two to the power of the index: offset 3 gives 16.
const char *const recording_qualities[] = {"Automatic", "Low (4 Mbit/s)", "Medium (8 Mbit/s)", "High (16 Mbit/s)",
                                           "Very High (32 Mbit/s)"};
const char *const recording_shapes[] = {"Console's Own", "4:3 (TV)", "16:9 (Widescreen)"};
const char *const screenshot_outputs[] = {"Final", "Corrected", "Raw"};

// Two rows here are written out by hand because no macro makes their types: the render filter and
// the shader. Both carry command 0 and no names, so code that needs their value must go by the
// type and not by the command. The last three rows, from the shader on, stand after the final
// GROUP_END and belong to no group; settings_entry_takes_line gives 0 for exactly these three
// among the rows that hold a control.
const SettingsEntry video_rows[] = {
    GROUP("Window and Screen"),
    CHOICE("Window Size:", CMD_WINDOW_SIZE_1X, window_sizes,
           "Set the window to this many times the console's picture size."),
    CHECK("Lock Window Shape When Resizing", CMD_KEEP_ASPECT,
          "Keep the window's shape matching the picture while you drag its edges."),
    CHOICE("Fullscreen Mode:", CMD_FULLSCREEN_MODE, fullscreen_modes,
           "How fullscreen is made.\nBorderless Window: a window covering the screen, quick to switch.\n"
           "Exclusive Fullscreen: the program owns the screen.\nTrue Exclusive Fullscreen: also sets the "
           "screen mode chosen below."),
    LIST("Fullscreen Monitor:", CMD_MONITOR_FIRST,
         "The monitor fullscreen uses. Current Monitor is the one the window is on."),
    LIST("Fullscreen Resolution:", CMD_RESOLUTION_FIRST,
         "The screen mode of True Exclusive Fullscreen. Desktop Resolution keeps the mode Windows uses."),
    CHECK("Start Game in Fullscreen", CMD_FULLSCREEN_ON_LOAD, "Switch to fullscreen each time a game starts."),
    GROUP_END,
    GROUP("Scaling and Shape"),
    {SETTINGS_RENDER_FILTER, 0, "Render Filter:", 0, 0, nullptr,
     "A filter that redraws the console's picture at a larger size before it is scaled to the window. "
     "None shows the pixels as they are."},
    CHOICE("Scaling Filter:", CMD_SCALING_NEAREST, scaling_filters,
           "How the picture is stretched to the window.\nNearest: sharp square pixels.\nBilinear: smooth.\n"
           "The sharp kinds keep edges crisp. Bicubic needs a Direct3D renderer. Grayed while a shader runs."),
    CHECK("Integer Scaling", CMD_INTEGER_SCALING,
          "Scale the picture only by whole numbers so that every pixel has the same size. Borders may "
          "stay around the picture."),
    CHOICE("Aspect Ratio:", CMD_ASPECT_ORIGINAL, aspect_ratios,
           "The shape of the picture: the console's own pixels, square pixels, a 4:3 television or a "
           "16:9 widescreen."),
    CHOICE("Rotation:", CMD_ROTATE_NONE, rotations, "Turn the picture, for games made for a screen on its side."),
    CHOICE("Borders:", CMD_BORDERS_HIDE_ALL, borders,
           "Which of the console's border areas around the picture are shown."),
    CHOICE("Interlaced Mode:", CMD_INTERLACE_SINGLE, interlaced_modes,
           "How games that draw in interlaced mode (Sonic 2's two-player game) are shown: one field at "
           "a time or both fields at double height. Grayed while Deinterlacing is on."),
    GROUP_END,
    GROUP("Bezel and Border"),
    BUTTON("Bezel Image...", CMD_BEZEL_IMAGE,
           "Choose a picture to frame the game, like the case of an arcade machine or a TV. It is "
           "drawn in fullscreen only."),
    BUTTON("Remove Bezel", CMD_REMOVE_BEZEL, "Take the bezel picture away. Grayed when none is set."),
    CHOICE("Border Color:", CMD_BORDER_COLOR, border_colors,
           "The colour around the picture where the window is larger than it."),
    GROUP_END,
    COLUMN_BREAK,
    GROUP("Visual Effects"),
    CHECK("Deinterlacing", CMD_DEINTERLACE, "Blend the two fields of interlaced pictures so that they do not shake."),
    CHECK("Dither Smoothing", CMD_DITHER_SMOOTH,
          "Blend the checkered dither patterns of many games into the even colours they stood for on a "
          "television."),
    CHECK("Flicker Blending", CMD_FLICKER_BLEND,
          "Blend each frame with the one before, so that sprites drawn every other frame show steadily "
          "instead of flickering."),
    CHECK("Brighten", CMD_BRIGHTEN, "Make the picture brighter, for games that look dark on a modern screen."),
    BUTTON("Picture Adjustments...", CMD_PICTURE_ADJUST,
           "Adjust brightness, contrast, saturation and the other picture settings."),
    GROUP_END,
    GROUP("Speed and Smoothness"),
    CHOICE("Renderer:", CMD_RENDERER_GDI, renderers,
           "How the picture reaches the screen. Direct3D 11 is the usual choice; shaders need Direct3D 11 "
           "or 12; GDI works everywhere but is slower."),
    LIST("Adapter:", CMD_ADAPTER_FIRST,
         "The graphics card Direct3D draws with, for computers with more than one. Auto lets Windows choose."),
    CHECK("VSync", CMD_VSYNC, "Wait for the screen's refresh before showing each frame. This stops tearing."),
    CHECK("Smooth Motion", CMD_SMOOTH_MOTION,
          "Time the frames to the screen's refresh so that scrolling is even. Grayed while VSync is off."),
    CHECK("Use Alternate Timing", CMD_ALT_TIMING,
          "Pace the game by another clock. Try it if the sound crackles or the picture stutters."),
    CHECK("Variable Refresh Rate", CMD_VRR, "Let a G-Sync or FreeSync screen follow the console's frame rate."),
    CHOICE("Limit Redraws:", CMD_FRAME_CAP, redraw_limits,
           "Redraw the window at most this often. This saves power on slow computers; the game itself "
           "keeps its speed."),
    CHOICE("Frameskip:", CMD_FRAMESKIP_OFF, frameskips,
           "Leave out drawing some frames when the computer cannot keep up.\nAuto: when needed.\n"
           "Manual: whenever the sound buffer is below the amount named."),
    GROUP_END,
    GROUP("Video Recording"),
    CHOICE("Recording Size:", CMD_RECORDING_SIZE_1X, sizes_1x_4x,
           "The size of recorded videos, in times the console's picture size."),
    CHOICE("Recording Quality:", CMD_RECORDING_QUALITY, recording_qualities,
           "The bit rate of recorded videos. Higher rates look better and make larger files."),
    CHOICE("Recording Shape:", CMD_RECORDING_SHAPE, recording_shapes,
           "The shape of recorded videos: the console's own pixels, a 4:3 television or a 16:9 widescreen."),
    GROUP_END,
    GROUP("Screenshots"),
    CHOICE("Screenshot Output:", CMD_SCREENSHOT_FINAL, screenshot_outputs,
           "What a screenshot holds.\nFinal: the picture as shown, with filters.\nCorrected: the console's "
           "picture in its right shape.\nRaw: the console's own pixels."),
    CHOICE("Screenshot Size:", CMD_SCREENSHOT_SIZE_1X, sizes_1x_4x,
           "The size of screenshots, in times the console's picture size."),
    GROUP_END,
    {SETTINGS_SHADER, 0, "Shader:", 0, 0, nullptr,
     "Run a librashader (.slangp) shader chain on top of the picture. Direct3D 11 and 12 only."},
    BUTTON("Shader Parameters...", CMD_SHADER_PARAMS,
           "Adjust the loaded shader's own parameters (sharpness, curvature ...) while it runs, without "
           "editing its preset file. Grayed until a shader that has settings is loaded."),
    CHECK("Skip Render Filter with Shaders", CMD_SHADER_SKIP_FILTER,
          "Leave out the render filter while a shader runs, as most shaders expect the console's own "
          "pixels. Grayed while no shader is set."),
};

// Used by Headphone Crossfeed and also by Bass Boost, since both offer the same four strengths. A
// name changed for one changes the other, and a fifth strength would need an id after both
// CMD_CROSSFEED + 3 and CMD_BASS_BOOST_OFF + 3.
const char *const crossfeeds[] = {"Off", "Light", "Medium", "Strong"};
// The percentage is 50 times the index plus one. Normal is offset 1, not 0, so the first command
// of the row is not the neutral setting.
const char *const stereo_widths[] = {"Narrow (50%)", "Normal (100%)", "Wide (150%)", "Extra Wide (200%)"};
// The two cycle-exact models come first and the three table models after them. A further
// cycle-exact model put next to its kind would shift the table ones, which now hold offsets 2 to 4
// from CMD_FM_YM2612_NUKED.
const char *const fm_chips_md[] = {"YM2612 (cycle-exact)", "YM3438 (cycle-exact)", "YM2612 (table, discrete)",
                                   "YM3438 (table, ASIC)", "YM3438 (table, enhanced)"};
// "Auto" is 0 and "Off" is 1, so an offset of 0 does not mean that the unit is off, unlike in
// lists such as crossfeeds.
const char *const fm_units[] = {"Auto", "Off", "On"};
const char *const fm_chips_sms[] = {"YM2413 (cycle-exact)", "YM2413 (table)"};
// The rates follow no even step, so a rate has to be looked up by offset: CMD_SAMPLE_RATE_22050 +
// 2 is 48000 Hz.
const char *const sample_rates[] = {"22050 Hz", "44100 Hz", "48000 Hz"};
const char *const audio_backends[] = {"Windows Classic", "XAudio2", "WASAPI (Shared)", "WASAPI (Exclusive)"};

// Two rows share the label "FM Chip:", one for the Mega Drive and one for the Master System. Their
// groups, commands and name lists tell them apart, so a label must not be used as a key to find a
// row. The mute rows are plain checks here; whether the running game has the chip is asked through
// mute_unavailable in settings_state.h.
const SettingsEntry audio_rows[] = {
    GROUP("Mute Sounds"),
    CHECK("Mute All Sound", CMD_MUTE_ALL, "Silence all sound."),
    CHECK("Mute FM Sound", CMD_MUTE_FM, "Silence the FM synthesis chip (the Mega Drive's music)."),
    CHECK("Mute PSG Sound", CMD_MUTE_PSG, "Silence the square-wave sound chip (PSG)."),
    CHECK("Mute DAC Sound", CMD_MUTE_DAC,
          "Silence the sampled sound the Mega Drive plays through its FM chip (voices, drums)."),
    CHECK("Mute PWM Sound", CMD_MUTE_PWM, "Silence the 32X's own sound."),
    CHECK("Mute CD Audio", CMD_MUTE_CDDA, "Silence the music tracks and sampled sound of the Mega CD."),
    GROUP_END,
    GROUP("Tone"),
    CHOICE("Headphone Crossfeed:", CMD_CROSSFEED, crossfeeds,
           "Mix a little of each side into the other, so that hard stereo sounds natural in headphones."),
    CHOICE("Stereo Width:", CMD_STEREO_NARROW, stereo_widths,
           "Make the stereo narrower or wider than the console made it."),
    CHOICE("Bass Boost:", CMD_BASS_BOOST_OFF, crossfeeds, "Strengthen the low notes."),
    CHECK("Low-Pass Filter", CMD_LOW_PASS, "Soften the high notes as the console's own output did on a television."),
    CHECK("3-Band EQ", CMD_EQUALIZER, "Use the equalizer's bass, middle and treble settings (Levels and Latency)."),
    CHECK("Mono Output", CMD_MONO, "Mix both sides into one, for a single speaker."),
    CHECK("Overdrive", CMD_OVERDRIVE, "Drive the sound harder for a warmer, louder tone, as on some old amplifiers."),
    CHECK("Even Out Loudness", CMD_NORMALIZE, "Make quiet and loud games sound about equally loud."),
    BUTTON("Levels and Latency...", CMD_AUDIO_LEVELS,
           "Set the volume of each sound chip, the equalizer and the sound buffer."),
    GROUP_END,
    COLUMN_BREAK,
    GROUP("Mega Drive Sound Chip"),
    CHOICE("FM Chip:", CMD_FM_YM2612_NUKED, fm_chips_md,
           "How the Mega Drive's FM chip is made.\nCycle-exact: every step of the chip, the most faithful.\n"
           "Table: a faster model. Discrete and ASIC are the first and later consoles' chips; enhanced "
           "leaves out their noise."),
    CHECK("High-Quality FM Synthesis", CMD_HQ_FM, "Resample the FM sound more carefully. This costs a little speed."),
    GROUP_END,
    GROUP("Master System Sound Chip"),
    CHOICE("FM Unit:", CMD_FM_UNIT_AUTO, fm_units,
           "The Master System's FM sound unit. Auto turns it on for games that use it (most Japanese games)."),
    CHOICE("FM Chip:", CMD_OPLL_NUKED, fm_chips_sms,
           "How the Master System's FM chip is made: cycle-exact is the most faithful, table is faster."),
    GROUP_END,
    GROUP("Sound Quality"),
    CHECK("High-Quality PSG Resampling", CMD_HQ_PSG,
          "Resample the square-wave sound more carefully, for clearer high notes."),
    CHOICE("Sample Rate:", CMD_SAMPLE_RATE_22050, sample_rates,
           "The sample rate of the sound output. Grayed choices are not available while the game sets "
           "its own rate."),
    GROUP_END,
    GROUP("Output"),
    CHOICE("Audio Backend:", CMD_AUDIO_BACKEND, audio_backends,
           "The way sound reaches Windows. Try another if the sound crackles or lags. WASAPI (Exclusive) "
           "has the shortest delay but keeps the device to itself."),
    LIST("Sound Device:", CMD_SOUND_DEVICE_FIRST,
         "The speakers or headphones the sound plays on. Windows Default follows Windows."),
    GROUP_END,
};

const char *const stick_modes[] = {"Classic", "Wide Straight Zones", "Even Eight Directions", "Wide Diagonal Zones"};
const char *const mouse_speeds[] = {"50%", "75%", "100%", "150%", "200%"};
// The first two entries are modes and the other four are delays. Offset 2 is the first delay, 2
// seconds, and the steps after it are uneven (3, 5, 10), so the seconds cannot be worked out from
// the index.
const char *const pointer_hides[] = {"Never",           "Always",          "After 2 Seconds",
                                     "After 3 Seconds", "After 5 Seconds", "After 10 Seconds"};
// Thirteen offsets in steps of 2 pixels, with zero in the middle: the value is 2 times (index -
// 6). Index 0 gives -12, index 6 gives 0 and index 12 gives +12. Both aim rows use this array, so
// CMD_GUN_OFFSET_X and CMD_GUN_OFFSET_Y each need 13 ids that do not overlap.
const char *const aim_offsets[] = {"-12 px", "-10 px", "-8 px", "-6 px", "-4 px",  "-2 px", "0 px",
                                   "+2 px",  "+4 px",  "+6 px", "+8 px", "+10 px", "+12 px"};
// "Windows Cross" is offset 0 and differs from the other eight shapes in that the colour and size
// rows have no effect on it, as their tooltips say. Keep it first, in line with
// CMD_CROSSHAIR_SHAPE.
const char *const crosshair_shapes[] = {
    "Windows Cross",    "Plus",    "Plus with Gap",   "Dot", "Circle with Dot", "Circle with Ticks",
    "Crosshair Target", "Diamond", "Diamond with Dot"};
const char *const crosshair_colors[] = {"White", "Red", "Green", "Yellow", "Cyan", "Black"};
const char *const crosshair_sizes[] = {"Small", "Medium", "Large", "Extra Large"};
// The width in percent is twice the index, with 0 for "Off": offset 3 is 6%.
const char *const gun_borders[] = {"Off", "Thin (2%)", "Medium (4%)", "Thick (6%)", "Extra Thick (8%)"};

// Both aim rows take the same names, so a name alone does not say which axis is meant; the first
// command of the row does. Controls and Hotkeys are buttons and so are not touched by Restore
// Defaults from this page.
const SettingsEntry input_rows[] = {
    GROUP("Controllers"),
    BUTTON("Controls...", CMD_CONTROLS, "Choose the controllers of each port and the keys and buttons they use."),
    BUTTON("Hotkeys...", CMD_HOTKEYS,
           "Choose the keys and buttons for the program's own actions (save state, fast forward ...)."),
    CHOICE("Stick Directions:", CMD_STICK_SHAPE, stick_modes,
           "How an analog stick's position becomes the eight directions of a pad. Open the list to read "
           "about each choice."),
    CHECK("Pause When the Pad Disconnects", CMD_PAUSE_ON_PAD_DISCONNECT,
          "Pause the game when a controller in use is unplugged or its battery runs out."),
    CHECK("Enable Background Input", CMD_BACKGROUND_INPUT,
          "Keep reading the controllers while another window is in front."),
    GROUP_END,
    GROUP("Mouse"),
    CHOICE("Mouse Speed:", CMD_MOUSE_SENSITIVITY, mouse_speeds,
           "How fast the Mega Mouse moves for a movement of your mouse."),
    CHOICE("Hide Mouse Pointer:", CMD_CURSOR_IDLE, pointer_hides,
           "When the mouse pointer is hidden over the game's picture."),
    CHECK("Invert Mouse Y Axis", CMD_INVERT_MOUSE_Y, "Turn the up and down movement of the mouse around."),
    CHECK("Confine Mouse to the Picture", CMD_CONFINE_MOUSE,
          "Keep the mouse pointer inside the picture while a game uses the mouse or a light gun."),
    GROUP_END,
    COLUMN_BREAK,
    GROUP("Light Gun"),
    CHOICE("Gun Aim Offset X:", CMD_GUN_OFFSET_X, aim_offsets,
           "Move the light gun's aim left or right, when the shots land beside the pointer."),
    CHOICE("Gun Aim Offset Y:", CMD_GUN_OFFSET_Y, aim_offsets,
           "Move the light gun's aim up or down, when the shots land above or below the pointer."),
    CHECK("Show Light Gun Crosshair", CMD_GUN_CROSSHAIR, "Draw a crosshair where the light gun points."),
    CHOICE("Crosshair Shape:", CMD_CROSSHAIR_SHAPE, crosshair_shapes,
           "The shape of the light gun's crosshair. Windows Cross uses the mouse pointer."),
    CHOICE("Crosshair Color:", CMD_CROSSHAIR_COLOR, crosshair_colors,
           "The colour of the crosshair. Grayed with the Windows Cross."),
    CHOICE("Crosshair Size:", CMD_CROSSHAIR_SIZE, crosshair_sizes,
           "The size of the crosshair. Grayed with the Windows Cross."),
    CHOICE("Light Gun Border:", CMD_GUN_BORDER, gun_borders,
           "A white border around the picture that helps the light gun find the screen's edges."),
    GROUP_END,
};

// Japan appears twice, for NTSC and PAL, at offsets 3 and 4. The region is therefore not a plain
// list of three areas like the one the preferred order uses.
const char *const regions[] = {"Auto Detect", "USA", "Europe", "Japan (NTSC)", "Japan (PAL)"};
// All six orders of the three regions, sorted by the first region in pairs: offsets 0 and 1 begin
// with USA, 2 and 3 with EUR, 4 and 5 with JPN.
const char *const region_orders[] = {"USA -> EUR -> JPN", "USA -> JPN -> EUR", "EUR -> USA -> JPN",
                                     "EUR -> JPN -> USA", "JPN -> USA -> EUR", "JPN -> EUR -> USA"};
const char *const vdp_modes[] = {"None", "NTSC (60 Hz)", "PAL (50 Hz)"};
// Nine entries, with "Auto Detect" at offset 0. Variants of a console are entries of their own, so
// "Master System II" is CMD_CONSOLE_AUTO + 6 and "Mega Drive / Genesis" is + 8.
const char *const consoles[] = {
    "Auto Detect",   "SG-1000",          "SG-1000 II", "SG-1000 II + RAM Adapter", "Mark III",
    "Master System", "Master System II", "Game Gear",  "Mega Drive / Genesis"};
const char *const lock_ons[] = {"None", "Game Genie", "Action Replay (Pro)", "Sonic & Knuckles"};
// The number shown is 2 times (index + 1), from 2 at offset 0 to 16 at offset 7. The offset is not
// the limit itself: the entry "8" is CMD_VSCROLL_LIMIT + 3.
const char *const scroll_limits[] = {"2", "4", "6", "8", "10", "12", "14", "16"};
// The steps grow from 25 to 100 points, so the percentage must come from a table and not from a
// formula. Normal speed, 100%, is offset 2.
const char *const cpu_speeds[] = {"50%", "75%", "100%", "125%", "150%", "200%", "300%", "400%"};
const char *const rewind_speeds[] = {"Slow", "Normal", "Fast", "Very Fast"};
// The sizes double up to 512 MB, but the last step adds only 256. Shifting 128 by the index would
// give 1024 for offset 3 where the name says 768.
const char *const rewind_sizes[] = {"128 MB", "256 MB", "512 MB", "768 MB"};
// The first entry is 2x, so this list has no entry for normal speed. The ratio is not the index
// plus two either: offset 3 is 6x.
const char *const fast_speeds[] = {"2x", "3x", "4x", "6x", "8x", "12x", "16x"};
// The index is the number of frames to run ahead, 0 for "Off".
const char *const run_aheads[] = {"Off", "1 Frame", "2 Frames"};
const char *const backup_states[] = {"Off", "Every Minute", "Every 2 Minutes", "Every 5 Minutes", "Every 10 Minutes"};
// The time is 5 seconds times the index, so "Off" is 0 seconds and offset 6 is 30.
const char *const intro_skips[] = {"Off",        "5 Seconds",  "10 Seconds", "15 Seconds",
                                   "20 Seconds", "25 Seconds", "30 Seconds"};

// Several rows here depend on a check near them: the vertical scroll limit on the enhanced scroll,
// and the rewind speed and history size on Enable Rewind. The table does not record the link; it
// shows only in the tooltips, so moving or removing such a check means changing the dependent
// rows' text too.
const SettingsEntry emulation_rows[] = {
    GROUP("Console"),
    CHOICE("Region:", CMD_REGION_AUTO, regions,
           "The console's region. Auto Detect reads it from the game; a game may refuse to run or run at "
           "another speed in the wrong region."),
    CHOICE("Preferred Region Order:", CMD_REGION_ORDER_USA_EUR_JPN, region_orders,
           "The region Auto Detect picks first when a game runs in several."),
    CHOICE("Force VDP Mode:", CMD_VDP_MODE_NONE, vdp_modes,
           "Run the video chip at 60 Hz (NTSC) or 50 Hz (PAL) whatever the region."),
    CHOICE("Console:", CMD_CONSOLE_AUTO, consoles,
           "The console that runs the game. Auto Detect picks it from the game."),
    CHOICE("Lock-On Cartridge:", CMD_LOCK_ON_NONE, lock_ons,
           "A cartridge plugged in between the console and the game: a cheat device or Sonic & Knuckles."),
    CHECK("Boot from BIOS When Available", CMD_BOOT_BIOS,
          "Start games through the console's own start-up program when its BIOS file is in the BIOS folder."),
    CHECK("Show Extended Game Gear Screen", CMD_GG_EXTENDED_SCREEN,
          "Show the Game Gear's whole picture, beyond the part its small screen showed."),
    CHECK("Show Master System Side Borders", CMD_SMS_SIDE_BORDERS,
          "Show the left border column that Master System games often cover."),
    GROUP_END,
    GROUP("Accuracy"),
    CHECK("Remove Per-Line Sprite Limit", CMD_NO_SPRITE_LIMIT,
          "Draw every sprite of a line, so that sprites no longer flicker or vanish. A few games rely "
          "on the limit."),
    CHECK("Enhanced Per-Tile Vertical Scroll", CMD_ENHANCED_VSCROLL,
          "Scroll each column of tiles on its own, as some games expect."),
    CHOICE("Vertical Scroll Limit:", CMD_VSCROLL_LIMIT, scroll_limits,
           "How many tile columns the enhanced vertical scroll handles. Grayed while it is off."),
    CHECK("System Lock-Ups", CMD_LOCK_UPS,
          "Freeze the console where the real one would freeze (some faulty games and cheats)."),
    CHOICE("CPU Speed:", CMD_CPU_SPEED, cpu_speeds,
           "Run the main processor faster or slower than the real one. Faster can remove slowdown in "
           "busy scenes; some games break."),
    CHECK("Emulate Address Error Exceptions", CMD_ADDRESS_ERRORS,
          "Stop on odd-address accesses as the real 68000 does."),
    CHECK("Emulate Mega CD Disc Latency", CMD_CD_LATENCY, "Take as long to read the disc as the real drive does."),
    CHECK("CD Image Cache", CMD_CD_IMAGE_CACHE, "Keep disc images in memory for faster reading."),
    GROUP_END,
    COLUMN_BREAK,
    GROUP("Rewind and Fast Forward"),
    CHECK("Enable Rewind", CMD_REWIND_ENABLE,
          "Keep a history of the game so that you can play it backwards with the Rewind key."),
    CHOICE("Rewind Speed:", CMD_REWIND_SPEED, rewind_speeds,
           "How fast the game runs backwards. Grayed while rewind is off."),
    CHOICE("Rewind History Size:", CMD_REWIND_SIZE_128, rewind_sizes,
           "The memory the rewind history may use. More memory keeps a longer history. Grayed while "
           "rewind is off."),
    CHOICE("Fast Forward Speed:", CMD_FAST_FORWARD_RATIO, fast_speeds,
           "How many times the normal speed fast forward runs."),
    GROUP_END,
    GROUP("Input Lag"),
    CHOICE("Run-Ahead:", CMD_RUN_AHEAD_OFF, run_aheads,
           "Work ahead one or two frames so that the game answers your buttons sooner. It costs speed."),
    GROUP_END,
    GROUP("Start and Backup"),
    CHECK("Auto Resume", CMD_AUTO_RESUME, "Start a game where you left it, from the state saved when it was closed."),
    CHOICE("Backup State:", CMD_STATE_BACKUP, backup_states,
           "Save a backup state this often while you play, so that little is lost after a crash."),
    CHOICE("Skip Intro on Launch:", CMD_SKIP_INTRO, intro_skips,
           "Fast forward this long after a game starts, past its logos."),
    GROUP_END,
    GROUP("Troubleshooting"),
    CHECK("Enable Log", CMD_ENABLE_LOG, "Write what the program does into a log file beside it, for finding faults."),
    CHECK("Enable Crash Report", CMD_CRASH_REPORT, "Write a report when the program crashes, to help find the cause."),
    BUTTON("Factory Reset...", CMD_FACTORY_RESET,
           "Put every setting back to how it was when the program was new. You are asked first."),
    GROUP_END,
};

// Shared by the message position and the frame rate position. The index is 2 times the row plus
// the column: "Bottom Left" is 2 and "Bottom Right" is 3.
const char *const corners[] = {"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
// The offset is one less than the number shown, as there is no entry for zero: CMD_MESSAGES_SHOWN
// + 0 is one message and + 6 is seven.
const char *const message_counts[] = {"1 Message",  "2 Messages", "3 Messages", "4 Messages",
                                      "5 Messages", "6 Messages", "7 Messages"};
// Counts like the list above, so CMD_MESSAGE_SECONDS + 2 means three seconds, not two.
const char *const message_times[] = {"1 Second",  "2 Seconds", "3 Seconds", "4 Seconds",
                                     "5 Seconds", "6 Seconds", "7 Seconds"};
const char *const font_colors[] = {"White", "Yellow", "Green", "Cyan", "Orange", "Pink", "Red", "Black"};
const char *const font_sizes[] = {"Small", "Normal", "Large", "Extra Large"};

// The shortest table. The two position rows use the same corner names but separate commands, so
// each corner needs four consecutive ids for messages and four more for the frame rate.
const SettingsEntry osd_rows[] = {
    GROUP("Messages"),
    CHECK("Show Messages", CMD_SHOW_MESSAGES, "Show short messages on the picture (state saved, speed changed ...)."),
    CHECK("Messages for Changed Options", CMD_OPTION_MESSAGES, "Show a message each time an option is changed."),
    CHOICE("Message Position:", CMD_MESSAGE_POSITION, corners, "The corner of the picture where messages appear."),
    CHOICE("Messages Shown:", CMD_MESSAGES_SHOWN, message_counts, "How many messages are shown at the same time."),
    CHOICE("Message Time:", CMD_MESSAGE_SECONDS, message_times, "How long each message stays."),
    GROUP_END,
    COLUMN_BREAK,
    GROUP("Text"),
    CHOICE("Font Color:", CMD_FONT_COLOR, font_colors, "The colour of the message text."),
    CHOICE("Font Size:", CMD_FONT_SIZE, font_sizes, "The size of the message text."),
    GROUP_END,
    GROUP("Frame Rate"),
    CHECK("Show Frame Rate", CMD_SHOW_FPS, "Show how many frames per second the game runs at."),
    CHOICE("Frame Rate Position:", CMD_FRAME_RATE_POSITION, corners,
           "The corner of the picture where the frame rate appears."),
    GROUP_END,
};

// Takes the row count from the array's size, so a table can grow or shrink without a change here.
// Like N, it needs the array itself and not a pointer to its first row. The count includes
// headings, group ends and column breaks, so it is not the number of controls on the page.
#define TAB(name, rows)                                          \
    {                                                            \
        name, rows, (int32_t)(sizeof(rows) / sizeof(rows[0])), 0 \
    }

}  // namespace

// Joins the row tables into pages; this array is what settings_choice_name walks.
// SETTINGS_TAB_COUNT fixes the length: one entry too many does not compile, while one too few
// leaves a zeroed tab with a count of 0, which that loop passes over without an error. A new page
// needs its table, a TAB entry and a larger count together.
const SettingsTab settings_tabs[SETTINGS_TAB_COUNT] = {
    TAB("General", general_rows), TAB("Video", video_rows),         TAB("Audio", audio_rows),
    TAB("Input", input_rows),     TAB("Emulation", emulation_rows), TAB("OSD", osd_rows),
};

// Returns 1 for a row that needs a line of its own and 0 for the rest, judged by the type and, for
// two rows, by the command. Adding up the results over a group gives its lines: the Folders group
// on the General page gives 2, since its heading and end give 0. The row must not be null.
int settings_entry_takes_line(const SettingsEntry *row)
{
    switch (row->type) {
    // The comparison itself gives the 1 or 0. Skip Render Filter with Shaders is the one check
    // without a line of its own.
    case SETTINGS_CHECK: return row->command != CMD_SHADER_SKIP_FILTER;
    // Shader Parameters is left out in the same way. Both exceptions stand beside the shader row
    // in the video table, and a further row of that kind has to be named here too, or it will be
    // counted.
    case SETTINGS_BUTTON: return row->command != CMD_SHADER_PARAMS;
    // Choices, the render filter and run-time lists share one result, whatever the number of their
    // items: a list of 20 accents takes one line like a list of two styles.
    case SETTINGS_CHOICE:
    case SETTINGS_RENDER_FILTER:
    case SETTINGS_RUNTIME_LIST: return 1;
    // Reached by headings, group ends, column breaks and the shader row. A new row type also lands
    // here and counts as no line until it gets a case of its own.
    default: return 0;
    }
}

// Turns a choice's command back into its name by searching the rows of every tab.
// CMD_REWIND_SIZE_128 + 2, for example, falls in the run of four that starts at
// CMD_REWIND_SIZE_128 and gives "512 MB". The result points to constant text in the tables: it
// stays valid while the program runs and must not be freed or changed.
const char *settings_choice_name(int command)
{
    // Tabs and rows are searched in table order and the first match is returned. If the id runs of
    // two choices overlapped, the later row's names would be hidden for the shared ids, so the
    // runs must stay apart.
    for (const SettingsTab &tab : settings_tabs)
        for (int i = 0; i < tab.count; i++) {
            const SettingsEntry &e = tab.entries[i];
            // The upper bound is left out of the range, which keeps the index below choice_count.
            // For Window Size, with ten names, the first command + 9 gives "10x" and the first
            // command + 10 does not match.
            if (e.type == SETTINGS_CHOICE && command >= e.command && command < e.command + e.choice_count)
                return e.choices[command - e.command];
        }
    // Commands of checks, buttons and run-time lists end here, as do ids that no row uses. A
    // caller must test for null before it uses the name as text.
    return nullptr;
}

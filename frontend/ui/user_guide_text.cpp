// The User Guide's built-in text: an opening, one section per menu, the chapters of the
// Controls, Cheats and Netplay windows and the table of BIOS and firmware files. The
// Settings chapter is made from the Settings window's own table. Sections are lines in
// capitals, items are "  Name:" lines and their paragraphs are indented by three spaces.
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings_table.h"
#include "user_guide.h"

namespace {

// The opening and the nine menu sections. mark_of and user_guide_paragraphs read the layout: a
// line with three or more capitals and no lower-case letter starts a topic, two spaces and a final
// colon make an item, and other lines that are not empty become one paragraph each. So a paragraph
// has to stay on one line however long it is, and a tab in it would turn it into a table row. Key
// names and counts are plain text that nothing here ties to the code: when a default key changes,
// it has to be changed here by hand.
const char *const guide_menus[] = {
    R"(Vantrel plays games of Sega's 8-bit and 16-bit consoles: the Mega Drive (Genesis), the Mega CD (Sega CD), the 32X, the Master System and Mark III, the Game Gear, the SG-1000 and SC-3000, and the Sega Pico. Open a game from the File menu, drop a file on the window, or pick one from the game list that shows while no game runs. Games can be plain ROM files, ZIP or 7z archives holding one, or disc images (cue sheets with their tracks, CHD and ISO files).
Each menu item is described below under its menu, in the order the menu shows it. The Settings chapter lists every option of the Settings window, and the last chapters describe the Controls, Cheats and Netplay windows and the BIOS files some consoles need.

FILE
  Open Game... (Ctrl+O):
   Opens a game file. The dialog starts in your game folder and lists every kind of file Vantrel can play, archives included. An archive that holds several games asks which one to start.
  Open Disc from Drive:
   Plays the Mega CD disc in your computer's optical drive, as if the disc were an image file. With more than one drive, the submenu lists each drive with the name of the disc in it.
  Game Folder... (Ctrl+R):
   Chooses the folder the game list shows. The list is built from the games found there, with subfolders when Scan Subfolders is on.
  Recent Files:
   The last ten games you played, newest first. Clear Recent Files at the bottom of the submenu empties the list.
  Game Information...:
   Shows what the game's header says about it: its names, the product code, the regions it was made for, the size of its ROM and save memory, and whether its checksum is right. Copy puts the whole table on the clipboard.
  Change Disc...:
   For a Mega CD game on several discs: opens the tray, lets you pick the next disc and closes the tray again, while the game keeps its place. Disc sets listed in an M3U file offer their discs directly.
  Run Mega CD BIOS:
   Starts the Mega CD without a disc, with the BIOS of the region you pick, so you can use its CD player and backup memory manager. The BIOS file must be in the BIOS folder (see BIOS and Firmware Files).
  Apply Patch...:
   Applies an IPS or BPS patch (or one inside a ZIP or 7z archive) to the running cartridge game without changing the game's file. The patched game starts again at once and keeps the battery saves, states and cheats of the game. A BPS patch made for another game is refused.
  Open Vantrel Folder:
   Opens the folder that holds your settings, saves, states, screenshots and recordings in Explorer.
  Exit:
   Closes Vantrel. The running game's battery save is written first.

EMULATION
  Pause (F2 / Pause):
   Stops the game where it is, with its sound. Press it again to go on. Advance One Frame, a hotkey you can set, runs one frame at a time while paused.
  Stop (F3):
   Ends the game and goes back to the game list. Battery saves are written, and with Auto Resume on the game's place is kept.
  Reset (F4):
   Presses the console's reset button. Games keep what the console keeps over a reset.
  Hard Reset (Ctrl+F4):
   Switches the console off and on again: memory is cleared and the game starts from its first screen.
  Load State:
   Puts the game back to a moment you saved. Load State from Selected Slot (F8) uses the slot chosen under Select State Slot; Load State from Slot picks any of the ten; Load State from File opens a state saved anywhere. Load Backup State offers the three states Vantrel kept before you last overwrote a slot. Undo Load State (Ctrl+F8) takes back the last load.
  Save State:
   Saves the game's whole moment, to be loaded later. Save State to Selected Slot (F5) uses the chosen slot; Save State to Slot picks any of the ten; Save State to File saves where you choose. Undo Save State (Ctrl+F5) puts back what the slot held before.
  Select State Slot:
   Chooses the slot that F5 and F8 use. The menu shows which slots hold a state.
  Manage States...:
   Shows the ten slots of the game with their pictures and times. Click a slot to load it, double-click an empty one to save, and right-click for more.
  Fast Forward (Tab):
   Runs the game as fast as your computer can, for skipping slow parts. As a hotkey it works while held, or as a switch, as the Hotkeys window sets.
  Rewind (Backspace):
   Runs the game backwards through the last seconds. How far back you can go is set in the Settings window.
  Game Speed:
   Slower (Ctrl+-), Normal (Ctrl+0) and Faster (Ctrl++) change the speed in steps from 25% to 400%. The sound follows the speed. Netplay always runs at normal speed.
  Run-Ahead:
   Takes away one or two frames of the delay between pressing a button and seeing the result, by running the game ahead in the background. It needs a faster computer and does not work in netplay.
  Auto Resume:
   When on, closing a game keeps its place, and opening it again continues from there.
  Pause When Inactive:
   Pauses the game while another program's window is in front, and goes on when you come back.

VIEW
  View Mode:
   Shows the game list as a list of names with columns, or as a grid of covers.
  Grid Size:
   The size of the covers in the grid view, from Tiny to Extra Large.
  Style:
   Classic draws the windows with the standard Windows controls and fonts; Modern draws them in Vantrel's own flat look.
  Theme:
   The colours of the program. System follows the light or dark choice of Windows; Light and Dark are fixed; the gem themes give the dark look a colour of their own.
  Toolbars:
   Shows or hides the toolbar, its labels, the search bar, the filter bar and the status bar, and sets the toolbar's size. Hide All Bars hides them all at once (set a hotkey for it first, so you can bring them back). Toolbar in Fullscreen shows the toolbar when the mouse reaches the top of the screen in fullscreen.
  Game List:
   How the game list looks: the spacing of its rows, the columns it shows, only your favourites, or the games you played last. Clean Game Names hides the tags in brackets that file names often carry; Show Grid Lines draws lines between rows; Group by Console sorts the list into a group per console; Show Letter Strip adds a strip of letters for jumping through the list.
  Always on Top:
   Keeps the Vantrel window in front of other windows.
  Reset Window Size:
   Gives the window the size of the chosen Window Size again, after you dragged it larger or smaller.

VIDEO
  Window Size:
   The size of the game picture in the window, as a multiple of the console's own picture, from 1x to 10x.
  Fullscreen (Alt+Enter):
   Fills the screen with the game. Press Alt+Enter or Esc to go back to a window.
  Render Filter:
   Filters that redraw the console's picture at a higher size, from smooth scalers to ones that keep pixel edges sharp. None shows the pixels as they are.
  Scaling Filter:
   How the picture is stretched to the window: Nearest keeps hard pixels, Sharp Nearest keeps them even at sizes that are not whole multiples, Bilinear and Bicubic smooth them, and Sharp Bilinear smooths only the edges between pixels.
  Shaders:
   Loads a shader preset (a .slangp file) that redraws the picture, for example as a CRT screen. Preset Browser lists the presets in your Shaders folder with a preview; Shader Parameters adjusts the values the preset offers. Skip Render Filter with Shaders gives the shader the console's own pixels. Shaders need the Direct3D 11 or 12 renderer.
  Visual Effects:
   Deinterlacing steadies games that use the interlaced mode; Dither Smoothing blends the dither patterns games used for transparency; Integer Scaling keeps the picture at a whole multiple of its size; Flicker Blending blends sprites that games show on every other frame; Brighten raises the picture's brightness.
  Color Correction:
   Gives the colours the look they had on the console's own screen. Light changes them a little, Full shows the Game Gear's screen as it was.
  LCD Ghosting:
   Lets each frame fade into the next, as on the Game Gear's slow screen.
  Picture Adjustments...:
   Brightness, contrast, saturation, gamma and hue of the picture, with a preview while you move them.
  Scanlines:
   Draws dark lines between the picture's lines, as on a television. The percentage is how dark they are.
  NTSC Filter:
   Shows the picture as it came through a television's composite, S-Video or RGB input, with the colour bleeding of those signals.
  Aspect Ratio:
   The shape of the picture: the console's own pixels, square pixels, a 4:3 television, or stretched to 16:9.
  Rotation:
   Turns the picture, for games made for a monitor on its side.
  Borders:
   Shows or hides the border around the picture that televisions of the time did not show.
  Frameskip:
   Skips drawing some frames when the computer cannot keep up, to keep the sound smooth. Auto skips only when needed; the other choices skip when the sound buffer runs low.
  Renderer:
   How the picture reaches the screen: GDI works everywhere; Direct3D 9, 11 and 12 use the graphics card, and 11 and 12 run shaders.
  VSync:
   Waits for the screen's refresh before showing a frame, so the picture does not tear.
  Variable Refresh Rate:
   On a screen with G-Sync or FreeSync, lets the screen follow the game's own frame rate. It needs Direct3D 11 or 12 and fullscreen.
  Start Game in Fullscreen:
   Every game opens in fullscreen.

AUDIO
  Mute:
   Silences all sound, or only one of the console's sound chips: FM, PSG, DAC, the 32X's PWM or the Mega CD's CD audio.
  Console Model:
   The sound of the Mega Drive model you choose. Model 1 has the duller sound of the first consoles; Model 2 the cleaner sound of later ones. Default uses the one each game sounds best with.
  Tone and Effects:
   High-Quality PSG Resampling gives the PSG chip a cleaner sound; Low-Pass Filter and 3-Band EQ soften or shape the sound (set the bands in Levels and Latency); Mono Output mixes both channels into one.
  Stereo Width:
   How far apart the left and right channels sound.
  Bass Boost:
   Adds low tones, from Light to Strong.
  Overdrive:
   Adds a warm distortion to loud sounds.
  Even Out Loudness:
   Makes quiet and loud games play at a similar level.
  Levels and Latency...:
   The volume of each sound chip, the master volume, the filters and the sound delay, with level meters while the game plays.

INPUT
  Controls...:
   Chooses the device of each player (keyboard, game pad or mouse), the controller each console port has, and which key or button does what.
  Hotkeys...:
   Sets the keys and pad buttons for Vantrel's own commands: states, fast forward, rewind, fullscreen and many more. The keys shown in the menus follow what you set here.
  Enable Background Input:
   Game pads keep working while another program's window is in front.

TOOLS
  Cheats... (Ctrl+C):
   Opens the list of cheat codes for the game (see Cheats Window).
  Cheat Search...:
   Finds where the game keeps a value, such as your lives or money, by searching its memory again each time the value changes. Found addresses can be frozen or turned into cheats.
  Netplay...:
   Plays the game with a friend on another computer, over the local network or the internet (see Netplay Window). Stop Netplay ends the session.
  Debugger...:
   Shows the consoles' processors, memory and chips: disassembly with breakpoints and stepping, a memory viewer, RAM watch and RAM search, and views of the video and sound chips.
  Fix Checksum...:
   For a Mega Drive game whose header checksum is wrong: saves a copy of the game with the right checksum (and, if you wish, the right ROM End) under a new name, so games that check it start. The game's own file is not changed.
  Record:
   Records the game: an animated GIF, a video with sound, the sound alone, or a VGM file of the sound chips' music. Stop Recording ends it and saves the file in the Recordings folder. Record Input saves your button presses from a fresh start of the game, and Play Input Recording plays such a recording back.
  Save Screenshot (F12):
   Saves the picture as a PNG file in the Screenshots folder.

OPTIONS
  Settings...:
   Opens the Settings window with all options on six tabs (see Settings Window).
  Region:
   The region the console claims to be from. Auto Detect picks it from the game, in the preferred order when a game was made for several regions. Some games run at another speed or in another language in another region.
  Force VDP Mode:
   Runs the picture at 60 Hz (NTSC) or 50 Hz (PAL) whatever the region.
  Console:
   For 8-bit games: the console they run on, from the SG-1000 to the Master System II and the Game Gear, or a Mega Drive playing them. The choice applies the next time a game is opened.
  Language:
   The language of Vantrel's menus and windows. Vantrel restarts to change it.

HELP
  Keyboard Shortcuts (F1):
   Lists every key that does something, with what it does.
  User Guide:
   This window.
  About Vantrel:
   The version of Vantrel and who made it.
)",
};

// The three window chapters, in the same layout. guide_menus refers to two of them by title:
// user_guide_title_case turns "CHEATS WINDOW" into "Cheats Window", the words the Cheats item
// uses, so a renamed heading needs its references renamed too. Topics are limited: these three,
// the nine menus, the firmware table and the introduction take fourteen of the sixteen in
// GUIDE_TOPICS, which leaves two for headings of the Settings chapter. A heading past the limit
// gets no topic of its own and its text stays in the topic before it.
const char *const guide_windows[] = {
    R"(CONTROLS WINDOW
  Players:
   Each player has a device: the keyboard, a game pad, or the mouse for light guns and the Sega mouse. Pick the device in the player's list, and the console port it plugs into.
  Buttons:
   Click a button's box and press the key or pad button to give it. Right-click a box to clear it. A button can have a combination, such as two pad buttons at once.
  Controllers:
   Each port can hold a 3-button or 6-button pad, a multitap for more players, a light gun, a mouse or nothing, as the game expects.
  Turbo:
   Buttons set to Turbo repeat by themselves while held, at the rate you choose.
  Profiles:
   Saves the buttons of a device under a name, to load them again later or for another game.

CHEATS WINDOW
  The list:
   The cheat codes for the game, with a tick for each one that is on. Game Genie, Action Replay and plain RAM codes are understood. Click the tick at the top of the list to switch all of them on or off.
  Adding codes:
   Type a code and its name and press Add. Load Cheat adds the codes of a cheat file; files for similar versions of the game are offered too.
  Code Converter:
   Turns a code from one kind into another, and shows what each code writes and where.
  Saving:
   The list is saved for the game when the window closes, and loaded again the next time you play it. Export writes the list to a file of your choice.
  Netplay:
   While netplay is on, the cheats cannot be changed: the other player's game would differ.

NETPLAY WINDOW
  Hosting:
   Host starts a session on your computer with the game you are playing. Give the other player your address and port (55455 unless you change it). Vantrel asks your router to open the port when the router allows it.
  Joining:
   Type the host's address and press Join, or pick a host that Find Hosts found on your local network. You need the same game file as the host.
  Delay:
   Both games run with a few frames of delay so that buttons from both computers arrive in time. A longer delay suits a slower connection.
  During a session:
   Both computers run the same game in step. States, cheats, speed changes and rewind are not available, and the session ends when the games stop matching.
)",
};

// The lines with a tab become table rows. For "- sk.bin" and its description the tab is at offset
// 8; the "- " is dropped, so the name is "sk.bin" and name_length is 6. The "Filename:" line
// counts as the header row because its name and its description both end in a colon, so no other
// row may do that. A row also needs a lower-case letter somewhere: the 32X names are all capitals,
// and only their descriptions keep mark_of from taking those lines for headings. The title comes
// out as "BIOS and Firmware Files", which the Run Mega CD BIOS item refers to.
const char *const guide_firmware[] = {
    R"(BIOS AND FIRMWARE FILES
These files go in the program's "BIOS" folder, which File > Open Vantrel Folder opens. Vantrel never needs them for cartridge games, except where a line below says so.
Filename:	Description:
- bios_MD.bin	The Mega Drive start-up ROM that shows the licence screen (optional).
- bios_CD_E.bin	Mega CD BIOS for Europe (required for European discs).
- bios_CD_U.bin	Sega CD BIOS for the USA (required for American discs).
- bios_CD_J.bin	Mega CD BIOS for Japan (required for Japanese discs).
- bios_E.sms	Master System BIOS for Europe (optional).
- bios_U.sms	Master System BIOS for the USA (optional).
- bios_J.sms	Master System BIOS for Japan (optional).
- bios.gg	Game Gear BIOS (optional).
- sk.bin	Sonic & Knuckles lock-on ROM (optional).
- sk2chip.bin	Sonic & Knuckles lock-on patch ROM (optional).
- areplay.bin	Action Replay ROM (optional).
- ggenie.bin	Game Genie ROM (optional).
- 32X_G_BIOS.BIN	32X 68000 BIOS (not needed and not used).
- 32X_M_BIOS.BIN	32X master SH-2 BIOS (not needed and not used).
- 32X_S_BIOS.BIN	32X slave SH-2 BIOS (not needed and not used).
)",
};

// Appends the parts with LF turned into CR LF.
void append_crlf(std::string &out, const char *const *parts, size_t count)
{
    // Parts follow each other with nothing put between them, so each part has to end with a line
    // break of its own. Without it the last line of one part and the first line of the next would
    // run together, and a heading there would no longer stand at the start of a line, where
    // mark_of looks for it.
    for (size_t i = 0; i < count; i++)
        for (const char *p = parts[i]; *p; p++) {
            // The CR goes in just before the LF, so "FILE" and its LF, five bytes, become six. The
            // parts must hold bare LF as their line ends: a CR already in the text would be copied
            // too and give two in a row.
            if (*p == '\n') out += '\r';
            out += *p;
        }
}

}  // namespace

// Joins the parts in the order the topics are to have, since user_guide_topics numbers headings as
// they come. guide_menus has to be first: its opening lines stand before the first heading and so
// become the introduction. The result carries no marks yet; user_guide_mark adds them in a new
// buffer and does not free this one, so the caller releases it with std::free. A null result can
// be passed on as it is: user_guide_mark returns null for it, and user_guide_topics then gives a
// single empty topic.
char *user_guide_build_text(void)
{
    std::string text;
    // The number of parts is worked out here, where guide_menus is still an array. Inside
    // append_crlf it is only a pointer, and the same sizeof division would not give the count. A
    // part added to the array is picked up without a change to this line.
    append_crlf(text, guide_menus, sizeof guide_menus / sizeof *guide_menus);
    // The part already ends its last line, so this adds an empty one between the chapters. mark_of
    // gives an empty line no mark and user_guide_paragraphs skips it, so it shows in the raw text
    // but makes no paragraph.
    text += "\r\n";
    // This call passes no buffer and is made only for its result, the length of the chapter. The
    // chapter is made from the Settings window's table, so its size is asked for each time and not
    // fixed here.
    size_t settings = settings_help_text(nullptr, 0);
    // One byte more than the length leaves room for the terminator. The string starts out filled
    // with zero bytes, so it can be read as a C string even where the next call writes less than
    // was announced.
    std::string chapter(settings + 1, '\0');
    // The size passed counts the terminator's byte, so for a length of 100 the call is given 101.
    settings_help_text(&chapter[0], chapter.size());
    // Cuts the string back to the text before the terminator. With a length of 100 the string has
    // 101 bytes and goes back to 100. Left in, the zero byte would land in the middle of the
    // guide, and since user_guide_mark measures its input with strlen, everything after the
    // Settings chapter would be lost: the window chapters and the firmware table.
    chapter.resize(std::strlen(chapter.c_str()));
    // The chapter is added as it comes, without append_crlf, so its line ends are those
    // settings_help_text wrote. Sending it through append_crlf would double the CR of each line
    // that already ends in CR LF.
    text += chapter;
    // This break also guards the next heading: should the chapter stop without a line end, it
    // closes the last line, so that "CONTROLS WINDOW" still starts a line of its own and is found
    // as a heading.
    text += "\r\n";
    append_crlf(text, guide_windows, sizeof guide_windows / sizeof *guide_windows);
    text += "\r\n";
    // The firmware table comes last, so its topic runs to the end of the marked text:
    // user_guide_topics ends a topic only at the next heading it accepts.
    append_crlf(text, guide_firmware, sizeof guide_firmware / sizeof *guide_firmware);
    text += "\r\n";
    // The text is copied out of the std::string because that is destroyed on return. The extra
    // byte takes the terminator, which the callers need as they find the end with strlen.
    char *out = (char *)std::malloc(text.size() + 1);
    // When the allocation fails the copy is skipped and the null pointer itself is the answer.
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

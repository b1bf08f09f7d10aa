// Manage Save States: slot captions, the thumbnail's size, and what clicks and the slot
// menu do by whether the slot holds a state.
#include <gtest/gtest.h>

#include "frontend/ui/manage_states.h"

namespace manage_states_test {

// Covers the caption rules for full and empty slots, including time texts that cannot be split.
TEST(ManageStates, Captions)
{
    // exists decides before the time is read: slot 3 with a valid time but exists 0 is still
    // Empty. A usable time is 20 characters, 8 of time, two spaces and 10 of date, and the gap
    // becomes a line break. With 19 characters the caption falls back to the bare slot name.
    struct {
        int slot, exists;
        const char *time, *caption;
    } cases[] = {
        {0, 0, nullptr, "Slot 0\nEmpty"},
        {3, 0, "12:34:56  01/02/2026", "Slot 3\nEmpty"},
        {3, 1, "12:34:56  01/02/2026", "Slot 3\n12:34:56\n01/02/2026"},
        {9, 1, "", "Slot 9"},                     // time unknown
        {9, 1, "12:34:56  01/02/202", "Slot 9"},  // too short for the date
        {9, 1, nullptr, "Slot 9"},
    };
    for (const auto &c : cases) {
        char out[64];
        manage_states_caption(c.slot, c.exists, c.time, out, sizeof out);
        EXPECT_STREQ(out, c.caption);
    }
}

TEST(ManageStates, ThumbnailSizeAndActions)
{
    // The thumbnail is 8 smaller than the button each way, 140x110 giving 132x102. 41x33 still
    // scales, while a width of 40 or a height of 32 is refused and leaves w and h at 0.
    struct {
        int cw, ch, scaled, w, h;
    } sizes[] = {{140, 110, 1, 132, 102}, {41, 33, 1, 33, 25}, {40, 40, 0, 0, 0}, {60, 32, 0, 0, 0}, {0, 0, 0, 0, 0}};
    for (const auto &s : sizes) {
        int w = 0, h = 0;
        EXPECT_EQ(manage_states_thumb_size(s.cw, s.ch, &w, &h), s.scaled) << s.cw << "x" << s.ch;
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
    }
    // 0 is BN_CLICKED and 5 is BN_DOUBLECLICKED, so a click acts on a full slot and a double-click
    // on an empty one.
    struct {
        int notification, full;
        ManageStatesAction action;
    } actions[] = {{0, 1, MANAGE_STATES_LOAD_AND_CLOSE}, {0, 0, MANAGE_STATES_NOTHING}, {5, 0, MANAGE_STATES_SAVE},
                   {5, 1, MANAGE_STATES_NOTHING},        {6, 0, MANAGE_STATES_NOTHING}, {7, 1, MANAGE_STATES_NOTHING}};
    for (const auto &a : actions)
        EXPECT_EQ(manage_states_on_button(a.notification, a.full), a.action) << a.notification << " " << a.full;
    // Save stays available on an empty slot; Export and Delete need a state.
    EXPECT_EQ(manage_states_menu_enabled(MANAGE_STATES_MENU_SAVE, 0), 1);
    EXPECT_EQ(manage_states_menu_enabled(MANAGE_STATES_MENU_EXPORT, 0), 0);
    EXPECT_EQ(manage_states_menu_enabled(MANAGE_STATES_MENU_DELETE, 0), 0);
    EXPECT_EQ(manage_states_menu_enabled(MANAGE_STATES_MENU_EXPORT, 1), 1);
    EXPECT_EQ(manage_states_menu_enabled(MANAGE_STATES_MENU_DELETE, 1), 1);
    char name[64];
    manage_states_export_name("Sonic", 4, name, sizeof name);
    EXPECT_STREQ(name, "Sonic slot 4.vnstate");
}

}  // namespace manage_states_test

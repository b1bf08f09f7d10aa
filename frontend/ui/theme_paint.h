// What the themed painters draw, as plain values: the colours of buttons, check boxes,
// combo boxes and trackbars, the control-colour brushes, and the geometry of the status
// bar, header items, trackbar thumbs and check-box width fitting. Sizes given at 96 dpi
// are scaled by the dpi passed in; the Windows side paints what these return.
#pragma once

#include "theme.h"

constexpr ThemeColor THEME_NO_COLOR = 0xFFFFFFFF;

struct ThemeRect {
    int left, top, right, bottom;
};
struct ThemePoint {
    int x, y;
};

// Push buttons (the accent is the tab accent). dark: the dark look; high contrast counts
// as light. border is THEME_NO_COLOR for the default button.
struct ThemeButtonColors {
    ThemeColor fill, text, border;
};
ThemeButtonColors theme_button_colors(const ThemeLook &l, int dark, int hot, int pressed, int disabled, int is_default);

// Check boxes and radio buttons; check is 0 unticked, 1 ticked, 2 indeterminate.
struct ThemeCheckColors {
    ThemeColor border, tick, text;
};
ThemeCheckColors theme_check_colors(const ThemeLook &l, int dark, int hot, int enabled, int focused, int check);

// The owner-drawn push button that carries a drop-down arrow, in the Classic style's
// light and dark looks (Modern and the gem themes use theme_button_colors; high contrast
// takes the system's colours on the Windows side).
struct ThemeDropButtonColors {
    ThemeColor fill, border, text;
};
ThemeDropButtonColors theme_drop_button_colors(const ThemeLook &l, int dark, int pressed, int hot, int disabled);
// Its text and arrow as one centred group: where the text starts, the arrow's flat top
// edge (points 0 and 1) and tip (point 2), and the focus rectangle's inset.
struct ThemeDropButtonLayout {
    int text_x;
    ThemePoint arrow[3];
    int focus_inset;
};
ThemeDropButtonLayout theme_drop_button_layout(ThemeRect item, int text_width, int large_ui);

// Combo boxes; focused overrides the border with the tab accent.
struct ThemeComboColors {
    ThemeColor fill, border, text, chevron;
};
ThemeComboColors theme_combo_colors(const ThemeLook &l, int dark, int enabled, int hot, int focused);

// The WM_CTLCOLOR* answer of the dark look: slot -1 is the main brush.
struct ThemeCtlSlot {
    int slot;
    ThemeColor color;
};
ThemeCtlSlot theme_ctlcolor_slot(const ThemeLook &l, int is_edit, int disabled_or_read_only);

// The new width of a check box or radio button whose text is text_width wide, or -1 to
// leave it: Classic only narrows; Modern widens up to 6 pixels before the next visible
// sibling on its row (siblings in the parent's client coordinates, the button excluded).
int theme_fit_check_box(const ThemeLook &l, ThemeRect button, int text_width, int dpi, int parent_client_width,
                        const ThemeRect *siblings, int sibling_count);

// The status bar of the dark look: the text rectangles of at most 16 parts (a right edge
// of -1 runs to the client's right edge); returns how many.
constexpr int THEME_STATUS_MAX_PARTS = 16;
int theme_status_part_rects(const int *rights, int count, ThemeRect client, ThemeRect *out);
// The size grip's six dots, in three rows of 3, 2 and 1 from the bottom right.
constexpr int THEME_GRIP_DOTS = 6;
void theme_status_grip_dots(int client_width, int client_height, int dpi, int large_ui, ThemeRect out[THEME_GRIP_DOTS]);

// A header item of the dark look. sort: 0 none, 1 up, 2 down.
struct ThemeHeaderItem {
    int fill_only;  // 13 pixels wide or less: no text, image, arrow or separator
    ThemeRect text;
    int image_left;  // where the image goes (with an image)
    int arrow;       // a sort arrow is drawn
    ThemePoint arrow_points[3];
    int separator_x, separator_top, separator_bottom;
};
ThemeHeaderItem theme_header_item_layout(ThemeRect item, int image_width, int sort);

// Trackbar thumbs and disabled channels.
ThemeColor theme_trackbar_thumb_color(const ThemeLook &l, int enabled, int pressed, int hot);
ThemeColor theme_trackbar_channel_color(const ThemeLook &l);
void theme_trackbar_thumb_points(ThemeRect thumb, int top_style, ThemePoint out[5]);

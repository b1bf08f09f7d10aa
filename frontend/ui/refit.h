// Refitting a window's controls to translated texts: portable geometry over child
// records; the Windows side enumerates the children, measures their texts and moves them.
#pragma once

#include <cstdint>

struct RefitRect {
    int left, top, right, bottom;
};

// One visible child, measured by the caller.
struct RefitChild {
    char class_name[32];
    uint32_t style;
    int id;
    RefitRect rect;          // client coordinates of the refitted window; updated
    int standard;            // a system control class (is_standard_control_class)
    int measurable;          // its device context could be had
    int has_text, one_line;  // text not empty; holds no line feed
    int text_width;          // without "&" markers, in its own font
    int wrapped_height;      // text height word-wrapped in its width (multi-line statics)
    int font_height;
    int combo_items, combo_selected_width, combo_widest_width, scroll_width;
    // Results besides rect.
    int dropped_width;     // CB_SETDROPPEDWIDTH wanted (0 none)
    int add_end_ellipsis;  // SS_ENDELLIPSIS wanted
};

constexpr int REFIT_MAX_CHILDREN = 256;

int is_standard_control_class(const char *name);
int is_translatable_text_class(const char *name);
// ids: the dialog's children's ids.
int is_message_box_like(const int *ids, int count);

// Refits the children for a screen of dpi dots per inch in a client area client_right
// wide. Returns the lowest bottom edge; *rightmost gets the rightmost right edge.
int refit_children(RefitChild *children, int count, int client_right, int dpi, int is_dialog, int *rightmost);

// The window step of a dialog after refit_children: bottom buttons moved and the new
// client size (unchanged values when nothing grows).
void refit_dialog_size(RefitChild *children, int count, int client_right, int client_bottom, int rightmost, int lowest,
                       int *new_width, int *new_height);

// The widest ratio of needed to given width (100-180) over one-line buttons and statics.
int refit_text_width_percent(const RefitChild *children, int count, int dpi);

/*
 * Makes the decisions behind the dialogs with plain arithmetic and string work and no Windows
 * calls, so callers pass in rectangles and system answers and act on what comes back. The modal
 * depth and the open-filter request are globals that last between calls, while the combo nesting
 * lives in a struct the caller owns. An enter call needs its matching leave. A filter list goes
 * through open_filter_pack first, because open_filter_take_index checks the request against the
 * count it returns.
 */
#include "dialogs.h"

#include <cstring>

int32_t ui_modal_depth;
int32_t open_filter_index_request = 1;
int32_t last_open_filter_index;

namespace {

struct LogName {
    int normal, large;
    const char *name;
};
const LogName log_names[] = {
    {901, 911, "INPUT"},         {902, 912, "AUDIO"},        {903, 913, "SHORTCUTS"},  {904, 914, "CHEATS"},
    {906, 917, "USERGUIDE"},     {930, 931, "SETTINGS"},     {940, 941, "HOTKEYS"},    {944, 945, "PADHK"},
    {966, 967, "ROMFOLDERS"},    {972, 973, "SHADERPARAMS"}, {974, 975, "PICTUREADJ"}, {976, 977, "DIRECTORIES"},
    {980, 981, "SHADERBROWSER"},
};

int gcd(int a, int b)
{
    while (b) {
        int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Copies at most limit bytes of src into dst (size limit + 1); the source's length.
size_t copy_cut(char *dst, const char *src, size_t available, size_t limit)
{
    size_t n = strnlen(src, available);
    size_t kept = n < limit ? n : limit;
    std::memcpy(dst, src, kept);
    dst[kept] = 0;
    return n;
}

}  // namespace

const char *dialog_log_name(int template_id)
{
    for (const LogName &n : log_names)
        if (template_id == n.normal || template_id == n.large) return n.name;
    return "";
}

void ui_modal_depth_enter(void) { ui_modal_depth++; }
void ui_modal_depth_leave(void)
{
    if (ui_modal_depth > 0) ui_modal_depth--;
}

int combo_animation_enter(ComboAnimationNesting *n, int query_ok, int animation_on)
{
    int outermost = n->level++ == 0;
    if (!outermost) return 0;
    // Nested dialogs return before this line, so what the outermost one decided stands until the
    // level is back at 0.
    n->switched_off = query_ok && animation_on;
    return n->switched_off;
}

int combo_animation_leave(ComboAnimationNesting *n)
{
    if (n->level > 0) n->level--;
    if (n->level != 0 || !n->switched_off) return 0;
    n->switched_off = 0;
    return 1;
}

void dialog_center_over(const DialogRect &owner, int width, int height, const DialogRect *work, int *x, int *y)
{
    int px = owner.left + (owner.right - owner.left - width) / 2;
    int py = owner.top + (owner.bottom - owner.top - height) / 2;
    if (work) {
        if (px + width > work->right) px = work->right - width;
        if (py + height > work->bottom) py = work->bottom - height;
        if (px < work->left) px = work->left;
        if (py < work->top) py = work->top;
    }
    *x = px;
    *y = py;
}

int dialog_trackbar_tick_frequency(int minimum, int maximum)
{
    int range = maximum - minimum;
    if (range < 8) return 1;
    // Starts at an eighth of the range and steps down to a divisor of it, so a tick falls on the
    // maximum. For 0 to 100, k goes 12, 11, 10, and 10 also lands on 100.
    int k = range / 8;
    while (k > 1 && range % k) k--;
    if (k <= 1) return 1;
    int to_100 = 100 - minimum;
    if (maximum < 100 || to_100 % k == 0) return k;
    // The magnitude: a scale starting above 100 still gets a positive frequency.
    int g = gcd(range, to_100 < 0 ? -to_100 : to_100);
    unsigned sixth = (unsigned)range / 6;
    // For 50 to 200, k is 15 and would miss 100. The gcd of 150 and 50 is 50, above the sixth of
    // 25, so it is halved to 25 and ticks fall on 75 and 100.
    if ((unsigned)g > sixth) {
        while (g % 2 == 0 && (unsigned)g > sixth) g /= 2;
        return g;
    }
    return g > 4 ? g : k;
}

void message_box_log_text(const char *text, char *out, size_t size)
{
    if (!size) return;
    size_t n = 0;
    for (; text && text[n] && n < MESSAGE_BOX_LOG_TEXT && n + 1 < size; n++)
        out[n] = text[n] == '\r' || text[n] == '\n' ? ' ' : text[n];
    out[n] = 0;
}

int open_filter_pack(const char *filter, size_t filter_size, OpenFilterPair *pairs)
{
    int count = 0;
    size_t at = 0;
    while (filter && count < OPEN_FILTER_PAIRS && at < filter_size && filter[at]) {
        OpenFilterPair &p = pairs[count];
        // copy_cut returns the full source length, so at moves past the whole name even when the
        // copy was cut.
        at += copy_cut(p.name, filter + at, filter_size - at, sizeof p.name - 1) + 1;
        p.pattern[0] = 0;
        size_t n = at < filter_size ? copy_cut(p.pattern, filter + at, filter_size - at, sizeof p.pattern - 1) : 0;
        if (n >= sizeof p.pattern) p.pattern[0] = 0;  // a cut pattern would match other files
        at += n + 1;
        count++;
    }
    return count;
}

int open_filter_take_index(int count)
{
    int request = open_filter_index_request;
    open_filter_index_request = 1;
    return request >= 1 && request <= count ? request : 1;
}

/*
 * Turns one tick's readings of pointer and window into decisions: hide the pointer, confine it, or
 * move the fullscreen menu. The functions change only what their pointer arguments refer to, so
 * the caller must keep that state between ticks. The delay worked out from the setting is meant
 * for the hiding step, and times are millisecond counters compared by unsigned difference.
 */
#include "runloop_cursor.h"

int runloop_cursor_delay_ms(int setting, int pico)
{
    if (pico) return 0;
    switch (setting) {
    case 0: return -1;
    case 1: return 0;
    case 2: return 2000;
    case 3: return 3000;
    case 4: return 5000;
    case 5: return 10000;
    default: return 3000;
    }
}

int runloop_cursor_step(CursorState *s, int over_picture, int busy, int delay_ms, int x, int y, uint32_t now)
{
    if (!over_picture || delay_ms < 0 || busy) {
        // The stamp follows the clock here, so the still spell starts counting only once the
        // pointer is back over the picture.
        s->last_move = now;
        s->last_x = x;
        s->last_y = y;
        s->hidden = 0;
        return 0;
    }
    if (delay_ms == 0) {
        s->hidden = 1;
        return 1;
    }
    if (x != s->last_x || y != s->last_y) {
        s->last_x = x;
        s->last_y = y;
        s->last_move = now;
        s->hidden = 0;
        return 0;
    }
    s->hidden = now - s->last_move >= (uint32_t)delay_ms;
    return s->hidden;
}

int runloop_confine_step(int *released, const ConfineInput *in)
{
    if (!in->running) {
        *released = 0;
        return 0;
    }
    // Switching to another program or pressing a Windows key lets the pointer go
    // until the player clicks into the picture again.
    if (in->other_process || in->windows_key) *released = 1;
    else if (in->foreground && in->button_in_picture) *released = 0;
    return in->setting && !in->paused && !*released && in->foreground && !in->minimised && in->pointer_device &&
           !in->rect_empty;
}

int runloop_fullscreen_menu_step(const FullscreenMenuInput *in, uint32_t now, uint32_t *last_keep)
{
    if (!in->fullscreen) return FULLSCREEN_MENU_NONE;
    if (in->true_exclusive) return in->menu_shown ? FULLSCREEN_MENU_HIDE : FULLSCREEN_MENU_NONE;
    if (in->busy) return FULLSCREEN_MENU_NONE;
    if (in->bars_hidden) return in->menu_shown ? FULLSCREEN_MENU_HIDE : FULLSCREEN_MENU_NONE;
    int across = in->x >= in->left && in->x < in->right;
    if (!in->menu_shown) return across && in->y <= in->top + 1 ? FULLSCREEN_MENU_SHOW : FULLSCREEN_MENU_NONE;
    // With a menu bottom of 20 and a toolbar height of 30, the bars stay down to y 51 and hide at
    // 52.
    if (!across || in->y > in->menu_bottom + in->toolbar_height + 1) return FULLSCREEN_MENU_HIDE;
    if (now - *last_keep < 400) return FULLSCREEN_MENU_REPAINT;
    *last_keep = now;
    return FULLSCREEN_MENU_KEEP;
}

/*
 * Converts between the adjustments' values and slider steps, and applies changes through the
 * function pointers in picture_adjust_host. Moves take effect at once, so a session records the
 * values at the opening, Cancel writes them back, and OK only commits. The session must be opened
 * before it can be cancelled. A null pointer in the host gives a default or does nothing.
 */
#include "picture_adjust.h"

#include <cstdio>

#include "base/command_ids.h"

PictureAdjustHost picture_adjust_host;

const PictureAdjustRow picture_adjust_rows[PICTURE_ADJUST_ROWS] = {
    {1809, 1810, CMD_PICTURE_BRIGHTNESS}, {1800, 1801, CMD_PICTURE_CONTRAST}, {1802, 1803, CMD_PICTURE_SATURATION},
    {1804, 1805, CMD_PICTURE_GAMMA},      {1806, 1807, CMD_PICTURE_HUE},
};

namespace {

int step_of(int id)
{
    // Never returns less than 1, because picture_adjust_slider divides by it.
    int s = picture_adjust_host.step ? picture_adjust_host.step(id) : 10;
    return s > 0 ? s : 1;
}

int value_of(int id) { return picture_adjust_host.get ? picture_adjust_host.get(id) : 0; }

void set_value(int id, int value)
{
    if (picture_adjust_host.set) picture_adjust_host.set(id, value);
}

}  // namespace

void picture_adjust_label_text(int row, int value, char *out, size_t size)
{
    if (!size) return;
    switch (row) {
    case 0: std::snprintf(out, size, value > 0 ? "+%d%%" : "%d%%", value); break;
    // The value is in hundredths: 85 shows as 0.85 and 100 as 1.00.
    case 3: std::snprintf(out, size, "%d.%02d", value / 100, value % 100); break;
    case 4: std::snprintf(out, size, "%d\xC2\xB0", value); break;
    default: std::snprintf(out, size, "%d%%", value); break;
    }
}

int picture_adjust_position(int value, int step)
{
    if (step <= 0) return value;
    long long v = value, half = step / 2;
    // With step 10, 25 gives 30 / 10 = 3 and -25 gives -3, while 24 gives 2. The wide type keeps
    // the added half from overflowing.
    return (int)(v >= 0 ? (v + half) / step : (v - half) / step);
}

int picture_adjust_tick_frequency(int n)
{
    if (n < 8) return 1;
    // 20 steps give 2 and 30 give 3; 25 tries 3 and 2, finds no divisor and gets 1. A divisor puts
    // a tick on the last step.
    for (int k = n / 8; k > 1; k--)
        if (n % k == 0) return k;
    return 1;
}

PictureAdjustSlider picture_adjust_slider(int row)
{
    PictureAdjustSlider s = {};
    if (row < 0 || row >= PICTURE_ADJUST_ROWS) return s;
    int id = picture_adjust_rows[row].command_id, step = step_of(id);
    int minimum = 0, maximum = 0, def = 0;
    if (picture_adjust_host.range) picture_adjust_host.range(id, &minimum, &maximum, &def);
    // A range of -100 to 100 in steps of 10 becomes -10 to 10.
    s.low = minimum / step;
    s.high = maximum / step;
    s.tick = picture_adjust_tick_frequency(s.high - s.low);
    s.position = picture_adjust_position(value_of(id), step);
    return s;
}

void picture_adjust_session_open(PictureAdjustSession *session)
{
    for (int i = 0; i < PICTURE_ADJUST_ROWS; i++) session->opening[i] = value_of(picture_adjust_rows[i].command_id);
}

void picture_adjust_moved(int row, int position)
{
    if (row < 0 || row >= PICTURE_ADJUST_ROWS) return;
    int id = picture_adjust_rows[row].command_id;
    set_value(id, step_of(id) * position);
}

void picture_adjust_restore_defaults(void)
{
    for (const PictureAdjustRow &r : picture_adjust_rows) {
        int minimum = 0, maximum = 0, def = 0;
        // An adjustment whose range can't be read keeps its value, rather than being set to 0.
        if (picture_adjust_host.range && picture_adjust_host.range(r.command_id, &minimum, &maximum, &def))
            set_value(r.command_id, def);
    }
}

void picture_adjust_session_cancel(const PictureAdjustSession *session)
{
    for (int i = 0; i < PICTURE_ADJUST_ROWS; i++) set_value(picture_adjust_rows[i].command_id, session->opening[i]);
}

void picture_adjust_session_ok(void)
{
    if (picture_adjust_host.commit) picture_adjust_host.commit();
}

int picture_adjust_row_of_trackbar(int trackbar_id)
{
    for (int i = 0; i < PICTURE_ADJUST_ROWS; i++)
        if (picture_adjust_rows[i].trackbar_id == trackbar_id) return i;
    return -1;
}

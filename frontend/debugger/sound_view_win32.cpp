// The Sound Viewer's FM Channel page, painted into the chip view's off-screen bitmap: the
// channel's text lines, then four operator boxes with their envelope sketches.
#include <windows.h>

#include <cstring>

#include "debugger_shared.h"
#include "debugger_tools_win32.h"
#include "sound_view.h"
#include "ui/translation_win32.h"

// Draws everything from a single snapshot, so the text lines and the four boxes describe the same
// moment. The option is the channel number less 1.
void sound_view_draw_fm_channel(void *context, const ChipViewRect &content, int, int option)
{
    HDC dc = (HDC)context;
    const ChipViewMetrics &m = chip_views[CHIP_VIEW_SOUND].m;
    // A line height not yet set would stack the lines on each other, so a scaled 16 is used.
    int line = m.line_height > 0 ? m.line_height : debugger_scale(16);
    int x = content.left + debugger_scale(8);
    SoundSnapshot s;
    sound_view_take_snapshot(s);
    char lines[3][CHIP_VIEW_STATUS];
    int channel = (option < 0 || option > 5 ? 0 : option) + 1;
    int count = sound_view_fm_channel_lines(s, channel, lines);
    if (count < 0) {
        text_out_tr(dc, x, content.top + debugger_scale(8), lines[0], (int)std::strlen(lines[0]));
        return;
    }
    int y = content.top + debugger_scale(4);
    for (int i = 0; i < count; i++, y += line) text_out_tr(dc, x, y, lines[i], (int)std::strlen(lines[i]));
    int top0 = y + debugger_scale(4);
    // The 24 is a margin of 8 on each side and a gap of 8 between the columns; the 12 below is the
    // row gap of 4 and a bottom margin of 8.
    int box_w = (content.right - content.left - debugger_scale(24)) / 2;
    int box_h = (content.bottom - top0 - debugger_scale(12)) / 2;
    // In a window too small for readable boxes only the channel's text remains.
    if (box_w < debugger_scale(120) || box_h < 3 * line) return;
    DebuggerColors colors = debugger_colors(dc);
    COLORREF mid = debugger_mean_color(colors.text, colors.window);
    for (int op = 1; op <= 4; op++) {
        // Operators 1 and 2 form the top row, 3 and 4 the bottom row.
        int bx = x + ((op == 2 || op == 4) ? debugger_scale(8) + box_w : 0);
        int by = top0 + (op >= 3 ? debugger_scale(4) + box_h : 0);
        SoundFmOperator o = sound_view_operator(s, channel, op);
        char first[CHIP_VIEW_STATUS], second[CHIP_VIEW_STATUS];
        sound_view_operator_lines(o, op, first, second);
        text_out_tr(dc, bx, by, first, (int)std::strlen(first));
        text_out_tr(dc, bx, by + line, second, (int)std::strlen(second));
        RECT frame = {bx, by + 2 * line + debugger_scale(2), bx + box_w, by + box_h};
        FrameRect(dc, &frame, (HBRUSH)GetStockObject(GRAY_BRUSH));
        int inset = debugger_scale(2);
        int gl = frame.left + inset, gt = frame.top + inset;
        int gw = frame.right - frame.left - 2 * inset, gh = frame.bottom - frame.top - 2 * inset;
        if (gw <= 7 || gh <= 7) continue;
        HPEN dotted = CreatePen(PS_DOT, 1, mid);
        HGDIOBJ old = SelectObject(dc, dotted);
        // Must match the height - 2 in sound_view_envelope_points: the dotted lines then lie
        // exactly on full volume and silence.
        int h = gh - 2;
        MoveToEx(dc, gl, gt + 1, nullptr);
        LineTo(dc, gl + gw, gt + 1);
        MoveToEx(dc, gl, gt + h + 1, nullptr);
        LineTo(dc, gl + gw, gt + h + 1);
        // The old pen goes back first, since GDI cannot properly delete a pen that is still
        // selected.
        SelectObject(dc, old);
        DeleteObject(dotted);
        int px[6], py[6];
        int n = sound_view_envelope_points(o, gl, gt, gw, gh, px, py);
        POINT points[6];
        for (int i = 0; i < n; i++) points[i] = POINT{px[i], py[i]};
        // The curve is green while the operator's key is on.
        HPEN pen = CreatePen(PS_SOLID, 2, o.keyed ? RGB(0, 190, 80) : colors.text);
        old = SelectObject(dc, pen);
        Polyline(dc, points, n);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

/*
 * Turns the combo text of the settings into a table of triggers and timed steps, and plays that
 * table on top of player 1's pad word. The getters and the runner first compare the text with a
 * cached copy and parse again when it differs, so an edit takes effect at the next call.
 * Definitions and run state sit in the same table entries, which means a new parse also ends runs
 * and latches. Timing comes from the host's millisecond clock rather than from counted frames. The
 * runner finds new presses by comparing with its previous call, so it should be called once per
 * frame with the word as it was before combos.
 */
#include "input_combos.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

static ButtonCombo combos[COMBO_MAX];
static int combos_count = 0;
static char combos_cached[512];
// Tells a table parsed from empty text apart from one not parsed yet, since the zeroed cache also
// matches an empty setting.
static int combos_parsed = 0;

static const char *combo_skip_blanks(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    return p;
}

// Trigger text (upper case, trimmed): a key code or an XInput mask; 0 when unknown.
static int combo_parse_trigger(const char *t, size_t n, int32_t *key, PadButtonMask *pad)
{
    *key = 0;
    *pad = 0;
    // Windows key codes for letters and digits equal their ASCII codes, so the upper-cased
    // character is the code itself: "K" gives 75.
    if (n == 1 && std::isalnum((unsigned char)t[0])) {
        *key = (unsigned char)t[0];
        return 1;
    }
    if (n >= 2 && n <= 3 && t[0] == 'F') {
        int v = 0;
        for (size_t i = 1; i < n; i++) {
            if (!std::isdigit((unsigned char)t[i])) return 0;
            v = v * 10 + (t[i] - '0');
        }
        // F1 to F12 are codes 112 to 123, so "F5" gives 116. "F0" and "F13" fail the range and
        // "F05" fails the leading zero test.
        if (v < 1 || v > 12 || (n == 3 && t[1] == '0')) return 0;
        *key = 111 + v;
        return 1;
    }
    if (n == 4 && std::strncmp(t, "NUM", 3) == 0 && std::isdigit((unsigned char)t[3])) {
        *key = 96 + (t[3] - '0');
        return 1;
    }
    static const struct {
        const char *name;
        int key;
    } keys[] = {
        {"SPACE", 32}, {"UP", 38}, {"DOWN", 40}, {"LEFT", 37}, {"RIGHT", 39},
    };
    // The length has to match as well, because strncmp over n characters alone would take "SP" for
    // SPACE.
    for (const auto &k : keys)
        if (n == std::strlen(k.name) && std::strncmp(t, k.name, n) == 0) {
            *key = k.key;
            return 1;
        }
    // These masks are compared with input_device_mask, which also puts the left stick on the four
    // direction bits, so "PAD:UP" answers to the stick as well as the D-pad. A bare "PAD:" fails
    // the length test.
    if (n > 4 && std::strncmp(t, "PAD:", 4) == 0) {
        static const struct {
            const char *name;
            PadButtonMask mask;
        } pads[] = {
            {"A", 0x1000}, {"B", 0x2000},  {"X", 0x4000},   {"Y", 0x8000},   {"LB", 0x100},
            {"RB", 0x200}, {"BACK", 0x20}, {"START", 0x10}, {"LT", 0x10000}, {"RT", 0x20000},
            {"UP", 0x1},   {"DOWN", 0x2},  {"LEFT", 0x4},   {"RIGHT", 0x8},
        };
        const char *b = t + 4;
        size_t bn = n - 4;
        for (const auto &p : pads)
            if (bn == std::strlen(p.name) && std::strncmp(b, p.name, bn) == 0) {
                *pad = p.mask;
                return 1;
            }
    }
    return 0;
}

// Returns 0 for an unknown name, which combo_parse_steps takes as a token to skip.
static uint16_t combo_button_bit(const char *t, size_t n)
{
    static const struct {
        const char *name;
        uint16_t bit;
    } names[] = {
        {"A", PAD_A},   {"B", PAD_B},       {"C", PAD_C},         {"X", PAD_X},
        {"Y", PAD_Y},   {"Z", PAD_Z},       {"START", PAD_START}, {"MODE", PAD_MODE},
        {"UP", PAD_UP}, {"DOWN", PAD_DOWN}, {"LEFT", PAD_LEFT},   {"RIGHT", PAD_RIGHT},
    };
    for (const auto &b : names)
        if (n == std::strlen(b.name) && std::strncmp(t, b.name, n) == 0) return b.bit;
    return 0;
}

// Leading decimal digits of [p, end) capped at limit; -1 when there are none.
static int combo_number(const char *p, const char *end, int limit)
{
    if (p >= end || !std::isdigit((unsigned char)*p)) return -1;
    long v = 0;
    while (p < end && std::isdigit((unsigned char)*p)) {
        // Digits stop being added once the value passes the limit, so a long run of them cannot
        // overflow. With limit 60000, "123456" grows to 123456 and comes back as 60000.
        if (v <= limit) v = v * 10 + (*p - '0');
        p++;
    }
    return v > limit ? limit : (int)v;
}

// Reads the tokens after "=", split at plus signs and blanks, into steps whose start times count
// from the trigger press. A pause counts from the start of the previous step, not from its end:
// "A:H100+P50+B" holds A from 0 to 100 ms, taps B from 50 to 100 ms and gives a duration of 100.
static void combo_parse_steps(const char *p, const char *end, ButtonCombo *c)
{
    // -1 means that no pause is waiting. 0 is a real value: after a held button, "P0" starts the
    // next one at the same moment instead of 70 ms later.
    int pause = -1;
    int prev_start = 0, prev_hold = 0;
    while (p < end) {
        while (p < end && (*p == '+' || *p == ' ' || *p == '\t')) p++;
        const char *tok = p;
        while (p < end && *p != '+' && *p != ' ' && *p != '\t') p++;
        size_t n = (size_t)(p - tok);
        if (n == 0) continue;
        if (tok[0] == 'P' && n > 1 && std::isdigit((unsigned char)tok[1])) {
            // A pause before the first button is dropped.
            if (c->step_count > 0) {
                // Of several pauses in a row the last one counts.
                pause = combo_number(tok + 1, tok + n, 60000);
                c->timed = 1;
            }
            continue;
        }
        const char *colon = (const char *)std::memchr(tok, ':', n);
        size_t name_len = colon ? (size_t)(colon - tok) : n;
        uint16_t bit = combo_button_bit(tok, name_len);
        // Unknown names, repeated buttons and steps past the limit are dropped without clearing
        // the pause, which then applies to the next button accepted. As no button occurs twice,
        // one mask bit is enough to identify a step.
        if (!bit || (c->buttons & bit) || c->step_count >= COMBO_MAX_STEPS) continue;
        int hold = 0, hold_ms = 0;
        // The text was upper-cased before, hence the capital H here and the tolower calls below.
        // The bounds test keeps "A:" from reading past its token.
        if (colon && colon + 1 < tok + n && colon[1] == 'H') {
            const char *digits = colon + 2;
            if (digits == tok + n) {
                hold = 1;
            } else if (tok + n - digits == 3 && std::tolower((unsigned char)digits[0]) == 'o' &&
                       std::tolower((unsigned char)digits[1]) == 'l' && std::tolower((unsigned char)digits[2]) == 'd') {
                hold = 1;  // "Hold": held without a time, as the Controls window writes it
            } else if (std::isdigit((unsigned char)*digits)) {
                // Only digits may follow "H"; anything else means no hold.
                const char *q = digits;
                while (q < tok + n && std::isdigit((unsigned char)*q)) q++;
                if (q == tok + n) {
                    // "H0" ends up with hold_ms 0 and so means the same as a bare "H".
                    hold = 1;
                    hold_ms = combo_number(digits, tok + n, 60000);
                }
            }
        }
        int start = 0;
        // The first step starts at 0. A button after a held one starts 70 ms after it when no
        // pause is given, while a button after a plain tap starts together with it.
        if (c->step_count > 0) {
            if (pause >= 0) start = prev_start + pause;
            else if (prev_hold) {
                start = prev_start + 70;
                c->timed = 1;
            } else start = prev_start;
        }
        pause = -1;
        ComboStep &s = c->steps[c->step_count++];
        s.button = bit;
        s.hold = hold;
        s.hold_ms = hold_ms;
        s.start_ms = start;
        c->buttons |= bit;
        if (hold) {
            c->timed = 1;
            c->hold_mask |= bit;
            if (hold_ms == 0) c->hold_forever_mask |= bit;
        }
        // A tap lasts 50 ms. A hold without a time adds nothing here, because its latch outlives
        // the run.
        int step_end = start + (hold ? hold_ms : 50);
        if (step_end > c->duration_ms) c->duration_ms = step_end;
        prev_start = start;
        prev_hold = hold;
    }
}

// The caller provides room for COMBO_MAX entries. Text past 511 characters is ignored, and a bad
// entry is skipped while the ones after it are still read.
int input_parse_combos(const char *text, ButtonCombo *out)
{
    if (!text || !out) return 0;
    char upper[512];
    size_t len = strnlen(text, sizeof upper - 1);
    for (size_t i = 0; i < len; i++) upper[i] = (char)std::toupper((unsigned char)text[i]);
    upper[len] = 0;

    int count = 0;
    const char *p = upper, *end = upper + len;
    while (p < end && count < COMBO_MAX) {
        while (p < end && (*p == '\r' || *p == '\n' || *p == ';')) p++;
        const char *entry = p;
        while (p < end && *p != '\r' && *p != '\n' && *p != ';') p++;
        const char *entry_end = p;
        // Trailing separators leave an empty entry; the search over zero bytes finds nothing and
        // the loop ends.
        const char *eq = (const char *)std::memchr(entry, '=', (size_t)(entry_end - entry));
        if (!eq) continue;
        const char *t = combo_skip_blanks(entry, eq);
        const char *te = eq;
        while (te > t && (te[-1] == ' ' || te[-1] == '\t')) te--;
        ButtonCombo c;
        std::memset(&c, 0, sizeof c);
        if (!combo_parse_trigger(t, (size_t)(te - t), &c.trigger_key, &c.trigger_pad_mask)) continue;
        combo_parse_steps(eq + 1, entry_end, &c);
        if (c.step_count == 0) continue;
        // A combo is a toggle only when each of its buttons is held without a time: "A:H+B:H" is
        // one, "A:H+B" is not.
        c.toggle = c.hold_mask != 0 && c.hold_forever_mask == c.buttons;
        out[count++] = c;
    }
    return count;
}

// Ends runs and latches but keeps the definitions. trigger_was_down stays too, so a trigger held
// down across the reset counts as the same press and starts nothing.
void input_reset_combos(void)
{
    for (int i = 0; i < combos_count; i++) {
        combos[i].running = 0;
        combos[i].latched = 0;
        combos[i].pending_forever = 0;
    }
}

static void combos_refresh(void)
{
    const char *text = input_settings.combos;
    size_t len = strnlen(text, sizeof input_settings.combos);
    // The lengths are compared first, so memcmp reads only characters that both buffers hold.
    if (combos_parsed && strnlen(combos_cached, sizeof combos_cached) == len &&
        std::memcmp(combos_cached, text, len) == 0)
        return;
    std::memset(combos_cached, 0, sizeof combos_cached);
    std::memcpy(combos_cached, text, len < sizeof combos_cached ? len : sizeof combos_cached - 1);
    combos_count = input_parse_combos(combos_cached, combos);
    combos_parsed = 1;
}

int input_combo_count(void)
{
    combos_refresh();
    return combos_count;
}

// The pointer leads into the shared table, whose entries are overwritten when changed text is
// parsed.
const ButtonCombo *input_combo(int index)
{
    combos_refresh();
    return index >= 0 && index < combos_count ? &combos[index] : nullptr;
}

uint16_t input_run_combos(uint16_t own, int accepted)
{
    combos_refresh();
    if (combos_count == 0) return 0;
    const InputHost *host = input_host();
    uint32_t now = host && host->now_ms ? host->now_ms() : 0;
    const PadBinding &p1 = input_settings.players[0];
    PadButtonMask pad_mask = 0;
    int pad_mask_read = 0;
    uint32_t result = 0;

    for (int i = 0; i < combos_count; i++) {
        ButtonCombo &c = combos[i];
        int held = c.trigger_key ? input_key_held(c.trigger_key, accepted) : 0;
        if (!held && c.trigger_pad_mask && p1.device_index >= 0 && p1.device_index <= 3) {
            // The pad is read at most once per call, and only when some combo needs it.
            if (!pad_mask_read) {
                pad_mask = input_device_mask(p1.device_index, input_slot_dead_zone(0));
                pad_mask_read = 1;
            }
            held = (pad_mask & c.trigger_pad_mask) != 0;
        }
        // Untimed combos have no state: their buttons follow the trigger directly.
        if (!c.timed) {
            if (held) result |= c.buttons;
            continue;
        }
        uint32_t f = own & c.hold_mask;
        // Only the change from up to down counts. A toggle flips all its buttons at once, while
        // other combos start their timeline again, even in the middle of a run.
        if (held && !c.trigger_was_down) {
            if (c.toggle) {
                c.latched = c.latched ? 0 : c.buttons;
            } else {
                c.pending_forever = c.hold_forever_mask;
                c.start_tick = now;
                c.running = 1;
            }
        }
        c.trigger_was_down = held;
        // The player's own new press of a latched button releases it.
        c.latched &= (f & c.previous_pressed) | ~f;
        // Stored after the latch test, which needs the previous value to tell a new press from a
        // held one. With A and B latched and A newly pressed, A is released and B stays.
        c.previous_pressed = f;

        if (c.running) {
            // Unsigned subtraction gives the right elapsed time even when the tick counter wraps.
            uint32_t t = now - c.start_tick;
            for (int s = 0; s < c.step_count; s++) {
                const ComboStep &st = c.steps[s];
                if (t < (uint32_t)st.start_ms) continue;
                // A timed hold ends after its own time, even if the trigger is still down.
                if (st.hold && st.hold_ms) {
                    if (t < (uint32_t)(st.start_ms + st.hold_ms)) result |= st.button;
                } else if (st.hold) {
                    // Each button is latched once per run, so one that the player has released is
                    // not latched again by the same run.
                    if (c.pending_forever & st.button) {
                        c.pending_forever &= ~(uint32_t)st.button;
                        c.latched |= st.button;
                    }
                } else if (held || t < (uint32_t)(st.start_ms + 50)) {
                    // A tap lasts at least 50 ms and then for as long as the trigger stays down.
                    result |= st.button;
                }
            }
            // The run goes on while the trigger is held, as the taps above depend on it.
            if (!held && t >= (uint32_t)c.duration_ms) c.running = 0;
        }
        result |= c.latched;
    }
    return (uint16_t)result;
}

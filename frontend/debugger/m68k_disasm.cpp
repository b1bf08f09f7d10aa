// The decoder reads the opcode and its extension words in the order the 68000 does
// (a move's source before its destination, an immediate or a movem mask before the
// address) and prints what the fields say, without checking that an addressing mode
// is allowed. Texts are built with snprintf: a line of code is never translated.
#include "m68k_disasm.h"

#include "cpu_debugger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by size code 0 to 2. Code 3 has no letter, so callers must rule it out before set_sized.
const char size_chars[3] = {'b', 'w', 'l'};
// Indexed by opcode bits 8-11. The first two serve db and s only; line6 turns them into bra and
// bsr.
const char *const condition_names[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                         "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};
// Indexed by opcode bits 9-11. line0 returns before using the two null entries: 4 is the bit
// operations and 7 is not decoded.
const char *const immediate_names[8] = {"ori", "andi", "subi", "addi", nullptr, "eori", "cmpi", nullptr};
const char *const bit_names[4] = {"btst", "bchg", "bclr", "bset"};
// Stems that line14 completes with the direction letter: "ro" and 'l' give "rol".
const char *const shift_names[4] = {"as", "ls", "rox", "ro"};

enum : int { OPERAND_ROOM = 128 };

// The state of one instruction. A mnemonic still empty at the end tells m68k_disassemble that the
// opcode was not recognised.
struct Decode {
    uint32_t start;
    uint32_t cursor;  // address of the next extension word
    char mnemonic[16];
    char operands[OPERAND_ROOM];
};

// Each call moves the cursor, so the order of calls is the order of the words in memory, and each
// word read adds 2 to the instruction's length.
uint32_t next_word(Decode &d)
{
    uint32_t w = debug_peek_word_68k(d.cursor);
    d.cursor += 2;
    return w;
}

// Cuts the text at room and always ends it with a zero byte.
void put(char *out, int room, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(out, (size_t)room, format, args);
    va_end(args);
}

// "$12" or "-$12" of a signed displacement.
void displacement_text(int32_t value, char out[16])
{
    // Widened to 64 bits before the negation, which would overflow for the smallest 32-bit value.
    // The word $FFF8 arrives as -8 and prints "-$8".
    if (value < 0) put(out, 16, "-$%X", (unsigned)(-(int64_t)value));
    else put(out, 16, "$%X", (unsigned)value);
}

// Index register of a brief extension word: "d1.w", "a5.l"; bits 8-10 are not looked at.
void index_text(uint32_t ext, char out[8])
{
    // For example $D000 gives "a5.w" and $5800 gives "d5.l".
    put(out, 8, "%c%u.%c", (ext & 0x8000) ? 'a' : 'd', (ext >> 12) & 7, (ext & 0x800) ? 'l' : 'w');
}

// One effective address, its extension words read at the cursor. The size (0 byte,
// 1 word, 2 long) matters for an immediate only.
void m68k_format_ea(Decode &d, uint32_t mode, uint32_t reg, uint32_t size, char out[48])
{
    char disp[16], index[8];
    // Modes 0 to 6 use reg as a register number; in mode 7 it selects one of the forms in the
    // second switch.
    switch (mode & 7) {
    case 0: put(out, 48, "d%u", reg); return;
    case 1: put(out, 48, "a%u", reg); return;
    case 2: put(out, 48, "(a%u)", reg); return;
    case 3: put(out, 48, "(a%u)+", reg); return;
    case 4: put(out, 48, "-(a%u)", reg); return;
    case 5:
        displacement_text((int16_t)next_word(d), disp);
        put(out, 48, "%s(a%u)", disp, reg);
        return;
    case 6: {
        uint32_t ext = next_word(d);
        // Only the low byte is the displacement, and it is signed; the high byte names the index
        // register.
        displacement_text((int8_t)(ext & 0xFF), disp);
        index_text(ext, index);
        put(out, 48, "%s(a%u,%s)", disp, reg, index);
        return;
    }
    default: break;
    }
    switch (reg & 7) {
    // Printed as the word stands in the code, without the sign extension the processor applies.
    case 0: put(out, 48, "$%X.w", next_word(d)); return;
    case 1: {
        // The high word is read in its own statement, because C++ does not fix the order in which
        // the two sides of | are evaluated.
        uint32_t high = next_word(d);
        put(out, 48, "$%X.l", (high << 16) | next_word(d));
        return;
    }
    case 2: {
        // The base is the address of the extension word, so it is taken before next_word moves the
        // cursor. With that word at $1002 and holding $0010, the text is "$1012(pc)".
        uint32_t at = d.cursor;
        put(out, 48, "$%X(pc)", at + (uint32_t)(int32_t)(int16_t)next_word(d));
        return;
    }
    case 3: {
        uint32_t at = d.cursor;
        uint32_t ext = next_word(d);
        index_text(ext, index);
        put(out, 48, "$%X(pc,%s)", at + (uint32_t)(int32_t)(int8_t)(ext & 0xFF), index);
        return;
    }
    case 4: {
        uint32_t value;
        if (size == 2) {
            uint32_t high = next_word(d);
            value = (high << 16) | next_word(d);
        } else {
            value = next_word(d);
            // A byte immediate still takes up a whole word; only its low half counts.
            if (size == 0) value &= 0xFF;
        }
        put(out, 48, "#$%X", value);
        return;
    }
    // Selectors 5 to 7 read no extension word.
    default: put(out, 48, "?"); return;
    }
}

void set_mnemonic(Decode &d, const char *name) { put(d.mnemonic, sizeof d.mnemonic, "%s", name); }
void set_sized(Decode &d, const char *name, uint32_t size)
{
    put(d.mnemonic, sizeof d.mnemonic, "%s.%c", name, size_chars[size]);
}

// The source ea of bits 5-3 and 2-0.
void source_ea(Decode &d, uint32_t op, uint32_t size, char out[48])
{
    m68k_format_ea(d, (op >> 3) & 7, op & 7, size, out);
}

// The movem register list; mask bit k names register k of d0-d7, a0-a7 (reversed
// for the predecrement form).
void movem_list(uint32_t mask, bool reversed, char out[48])
{
    // An empty mask leaves an empty text.
    out[0] = 0;
    int length = 0;
    int k = 0;
    while (k < 16) {
        // Register r sits in bit r, or in bit 15 - r when reversed: the reversed mask $C000 names
        // d0 and d1.
        auto in_list = [&](int r) { return ((mask >> (reversed ? 15 - r : r)) & 1) != 0; };
        if (!in_list(k)) {
            k++;
            continue;
        }
        // A run of registers grows only within its own bank of eight, so the mask $0180 gives
        // "d7/a0" and not a range across d7 and a0.
        int last = k;
        while (last + 1 < 16 && (last + 1) / 8 == k / 8 && in_list(last + 1)) last++;
        char kind = k < 8 ? 'd' : 'a';
        if (length) out[length++] = '/';
        // The longest list, three pairs in each bank, takes 35 characters, so the snprintf result
        // is never cut and length stays the true end of the text.
        if (last > k) length += snprintf(out + length, (size_t)(48 - length), "%c%d-%c%d", kind, k & 7, kind, last & 7);
        else length += snprintf(out + length, (size_t)(48 - length), "%c%d", kind, k & 7);
        k = last + 1;
    }
}

void line0(Decode &d, uint32_t op)
{
    char ea[48], disp[16];
    // group and dx are the same three bits: the operation for the immediate forms, a data register
    // for the others.
    uint32_t size = (op >> 6) & 3, group = (op >> 9) & 7, dx = (op >> 9) & 7;
    // movep also has bit 8 set, so it must be tested before the register bit operations, which
    // would take it as an address-register operand.
    if ((op & 0x138) == 0x108) {
        put(d.mnemonic, sizeof d.mnemonic, "movep.%c", (op & 0x40) ? 'l' : 'w');
        displacement_text((int16_t)next_word(d), disp);
        if (op & 0x80) put(d.operands, OPERAND_ROOM, "d%u,%s(a%u)", dx, disp, op & 7);
        else put(d.operands, OPERAND_ROOM, "%s(a%u),d%u", disp, op & 7, dx);
        return;
    }
    if (op & 0x100) {
        // For bit operations the size field selects the operation, not a size.
        set_mnemonic(d, bit_names[size]);
        source_ea(d, op, 0, ea);
        put(d.operands, OPERAND_ROOM, "d%u,%s", dx, ea);
        return;
    }
    if (group == 4) {
        set_mnemonic(d, bit_names[size]);
        uint32_t bit = next_word(d) & 0xFF;
        source_ea(d, op, 0, ea);
        put(d.operands, OPERAND_ROOM, "#%u,%s", bit, ea);
        return;
    }
    // Leaving the mnemonic empty, with no extension word read, makes the caller print the opcode
    // as dc.w.
    if (size == 3 || group == 7) return;
    // The field $3C would be an immediate as the destination; here it stands for ccr in byte size
    // and sr in word size. $027C is andi to sr.
    if ((group == 0 || group == 1 || group == 5) && (op & 0x3F) == 0x3C && size < 2) {
        set_mnemonic(d, immediate_names[group]);
        uint32_t value = next_word(d);
        if (size == 0) put(d.operands, OPERAND_ROOM, "#$%X,ccr", value & 0xFF);
        else put(d.operands, OPERAND_ROOM, "#$%X,sr", value);
        return;
    }
    set_sized(d, immediate_names[group], size);
    // A long value takes two words, high word first, and is complete before source_ea reads any
    // words of its own.
    uint32_t value = next_word(d);
    if (size == 2) value = (value << 16) | next_word(d);
    else if (size == 0) value &= 0xFF;
    source_ea(d, op, size, ea);
    put(d.operands, OPERAND_ROOM, "#$%X,%s", value, ea);
}

void line_move(Decode &d, uint32_t op)
{
    // Indexed by the top four opcode bits, where 1 is byte, 2 is long and 3 is word. Entry 0 is
    // not reached, since line0 handles that group.
    static const uint32_t sizes[4] = {0, 0, 2, 1};
    uint32_t size = sizes[op >> 12];
    char source[48], dest[48];
    source_ea(d, op, size, source);
    uint32_t dest_mode = (op >> 6) & 7;
    // The destination field is stored the other way round, with the register in bits 9-11 above
    // the mode in bits 6-8. $2200 is "move.l d0,d1".
    m68k_format_ea(d, dest_mode, (op >> 9) & 7, size, dest);
    set_sized(d, dest_mode == 1 ? "movea" : "move", size);
    put(d.operands, OPERAND_ROOM, "%s,%s", source, dest);
}

// The order of the tests matters: fixed opcodes come first, then patterns that are special cases
// of later ones. $4AFC, for instance, would also match tas.
void line4(Decode &d, uint32_t op)
{
    static const struct {
        uint16_t op;
        const char *name;
    } plain[] = {
        {0x4AFC, "illegal"}, {0x4E70, "reset"}, {0x4E71, "nop"}, {0x4E73, "rte"},
        {0x4E75, "rts"},     {0x4E76, "trapv"}, {0x4E77, "rtr"},
    };
    for (const auto &p : plain)
        if (op == p.op) {
            set_mnemonic(d, p.name);
            return;
        }
    char ea[48], text[48];
    uint32_t ay = op & 7, dx = (op >> 9) & 7, size = (op >> 6) & 3;
    if (op == 0x4E72) {
        set_mnemonic(d, "stop");
        put(d.operands, OPERAND_ROOM, "#$%X", next_word(d));
    } else if ((op & 0xFFF0) == 0x4E40) {
        set_mnemonic(d, "trap");
        put(d.operands, OPERAND_ROOM, "#%u", op & 15);
    } else if ((op & 0xFFF8) == 0x4E50) {
        set_mnemonic(d, "link");
        displacement_text((int16_t)next_word(d), text);
        put(d.operands, OPERAND_ROOM, "a%u,#%s", ay, text);
    } else if ((op & 0xFFF8) == 0x4E58) {
        set_mnemonic(d, "unlk");
        put(d.operands, OPERAND_ROOM, "a%u", ay);
    } else if ((op & 0xFFF8) == 0x4E60) {
        set_mnemonic(d, "move");
        put(d.operands, OPERAND_ROOM, "a%u,usp", ay);
    } else if ((op & 0xFFF8) == 0x4E68) {
        set_mnemonic(d, "move");
        put(d.operands, OPERAND_ROOM, "usp,a%u", ay);
    } else if ((op & 0xFFC0) == 0x4E80 || (op & 0xFFC0) == 0x4EC0) {
        set_mnemonic(d, (op & 0xFFC0) == 0x4E80 ? "jsr" : "jmp");
        // operands is larger than the 48 characters an address may take, so the address is written
        // straight into it. The size passed affects an immediate only.
        source_ea(d, op, 2, d.operands);
    } else if ((op & 0xF1C0) == 0x41C0) {
        set_mnemonic(d, "lea");
        source_ea(d, op, 2, ea);
        put(d.operands, OPERAND_ROOM, "%s,a%u", ea, dx);
    } else if ((op & 0xF1C0) == 0x4180) {
        set_mnemonic(d, "chk");
        source_ea(d, op, 1, ea);
        put(d.operands, OPERAND_ROOM, "%s,d%u", ea, dx);
    } else if ((op & 0xFFF8) == 0x4840) {
        // swap is the pea pattern with mode 0, so it has to be tested first.
        set_mnemonic(d, "swap");
        put(d.operands, OPERAND_ROOM, "d%u", ay);
    } else if ((op & 0xFFC0) == 0x4840) {
        set_mnemonic(d, "pea");
        source_ea(d, op, 2, d.operands);
    } else if ((op & 0xFFB8) == 0x4880) {
        // ext is the storing movem pattern with mode 0, so it too comes before the wider test;
        // otherwise the next word would be read as a mask.
        set_mnemonic(d, (op & 0x40) ? "ext.l" : "ext.w");
        put(d.operands, OPERAND_ROOM, "d%u", ay);
    } else if ((op & 0xFB80) == 0x4880) {
        put(d.mnemonic, sizeof d.mnemonic, "movem.%c", (op & 0x40) ? 'l' : 'w');
        uint32_t mask = next_word(d);
        uint32_t mode = (op >> 3) & 7;
        bool to_registers = (op & 0x400) != 0;
        // The mask is reversed only when storing to a predecrement address; loads use the normal
        // order.
        movem_list(mask, !to_registers && mode == 4, text);
        source_ea(d, op, 2, ea);
        if (to_registers) put(d.operands, OPERAND_ROOM, "%s,%s", ea, text);
        else put(d.operands, OPERAND_ROOM, "%s,%s", text, ea);
    } else if ((op & 0xFFC0) == 0x4800) {
        set_mnemonic(d, "nbcd");
        source_ea(d, op, 0, d.operands);
    } else if ((op & 0xFFC0) == 0x40C0) {
        set_mnemonic(d, "move");
        source_ea(d, op, 1, ea);
        put(d.operands, OPERAND_ROOM, "sr,%s", ea);
    } else if ((op & 0xFFC0) == 0x44C0 || (op & 0xFFC0) == 0x46C0) {
        set_mnemonic(d, "move");
        source_ea(d, op, 1, ea);
        put(d.operands, OPERAND_ROOM, "%s,%s", ea, (op & 0xFFC0) == 0x44C0 ? "ccr" : "sr");
    } else if ((op & 0xFFC0) == 0x4AC0) {
        set_mnemonic(d, "tas");
        source_ea(d, op, 0, d.operands);
    } else {
        // Indexed by opcode bits 8-11. The gaps, and size 3 where no test above took it, end as
        // dc.w.
        static const char *const single_names[16] = {"negx", nullptr, "clr",   nullptr, "neg", nullptr,
                                                     "not",  nullptr, nullptr, nullptr, "tst"};
        const char *name = single_names[(op >> 8) & 15];
        if (size == 3 || !name) return;
        set_sized(d, name, size);
        source_ea(d, op, size, d.operands);
    }
}

void line5(Decode &d, uint32_t op)
{
    // Size 3 marks the condition forms here: mode 1 makes it db, and the other modes make it s.
    uint32_t size = (op >> 6) & 3;
    const char *condition = condition_names[(op >> 8) & 15];
    if (size != 3) {
        char ea[48];
        set_sized(d, (op & 0x100) ? "subq" : "addq", size);
        uint32_t count = (op >> 9) & 7;
        source_ea(d, op, size, ea);
        // Three bits hold 1 to 8, with 0 standing for 8: $5048 is "addq.w #8,a0".
        put(d.operands, OPERAND_ROOM, "#%u,%s", count ? count : 8, ea);
    } else if (((op >> 3) & 7) == 1) {
        put(d.mnemonic, sizeof d.mnemonic, "db%s", condition);
        // The displacement counts from the word after the opcode. At $1000, $FFFE gives $1000 + 2
        // - 2, the instruction itself.
        uint32_t target = d.start + 2 + (uint32_t)(int32_t)(int16_t)next_word(d);
        put(d.operands, OPERAND_ROOM, "d%u,$%X", op & 7, target);
    } else {
        put(d.mnemonic, sizeof d.mnemonic, "s%s", condition);
        source_ea(d, op, 0, d.operands);
    }
}

void line6(Decode &d, uint32_t op)
{
    uint32_t condition = (op >> 8) & 15;
    if (condition == 0) set_mnemonic(d, "bra");
    else if (condition == 1) set_mnemonic(d, "bsr");
    else put(d.mnemonic, sizeof d.mnemonic, "b%s", condition_names[condition]);
    int32_t disp = (int8_t)(op & 0xFF);
    // A zero byte means that the displacement is in the next word. The base stays start + 2 in
    // both cases, so $60FE at $1000 branches to $1000.
    if (disp == 0) disp = (int16_t)next_word(d);
    put(d.operands, OPERAND_ROOM, "$%X", d.start + 2 + (uint32_t)disp);
}

// The register pair of sbcd/abcd/subx/addx: "-(ay),-(ax)" or "dy,dx".
void pair_operands(Decode &d, uint32_t op)
{
    if (op & 8) put(d.operands, OPERAND_ROOM, "-(a%u),-(a%u)", op & 7, (op >> 9) & 7);
    else put(d.operands, OPERAND_ROOM, "d%u,d%u", op & 7, (op >> 9) & 7);
}

// "dx,ea" when bit 8 is set, else "ea,dx".
void register_ea_operands(Decode &d, uint32_t op, uint32_t size)
{
    char ea[48];
    source_ea(d, op, size, ea);
    if (op & 0x100) put(d.operands, OPERAND_ROOM, "d%u,%s", (op >> 9) & 7, ea);
    else put(d.operands, OPERAND_ROOM, "%s,d%u", ea, (op >> 9) & 7);
}

// Decodes two opcode groups with the same layout, told apart by the top four bits. Size 3 is
// multiply or divide; the bcd and exg forms use encodings with bit 8 set and a register mode, and
// must be tested before the plain and/or.
void line_or_and(Decode &d, uint32_t op)
{
    bool is_and = (op >> 12) == 12;
    uint32_t size = (op >> 6) & 3;
    if (size == 3) {
        char ea[48];
        const char *name = is_and ? ((op & 0x100) ? "muls" : "mulu") : ((op & 0x100) ? "divs" : "divu");
        set_sized(d, name, 1);
        source_ea(d, op, 1, ea);
        put(d.operands, OPERAND_ROOM, "%s,d%u", ea, (op >> 9) & 7);
    } else if ((op & 0x1F0) == 0x100) {
        set_mnemonic(d, is_and ? "abcd" : "sbcd");
        pair_operands(d, op);
    } else if (is_and && (op & 0x130) == 0x100 && ((op & 0xF8) == 0x88 || (op & 0xF0) == 0x40)) {
        // Form 8 exchanges two data registers, 9 two address registers and 17 one of each. $C18B
        // has form 17 and gives "exg d0,a3".
        uint32_t form = (op >> 3) & 0x1F;
        set_mnemonic(d, "exg");
        put(d.operands, OPERAND_ROOM, "%c%u,%c%u", form == 9 ? 'a' : 'd', (op >> 9) & 7, form == 8 ? 'd' : 'a', op & 7);
    } else {
        set_sized(d, is_and ? "and" : "or", size);
        register_ea_operands(d, op, size);
    }
}

void line_sub_add(Decode &d, uint32_t op)
{
    const char *name = (op >> 12) == 13 ? "add" : "sub";
    uint32_t size = (op >> 6) & 3;
    char text[16], ea[48];
    if (size == 3) {
        // With size 3 the destination is an address register, and bit 8 chooses long or word:
        // $D1C9 is "adda.l a1,a0".
        uint32_t sz = (op & 0x100) ? 2 : 1;
        put(text, sizeof text, "%sa", name);
        set_sized(d, text, sz);
        source_ea(d, op, sz, ea);
        put(d.operands, OPERAND_ROOM, "%s,a%u", ea, (op >> 9) & 7);
    } else if ((op & 0x130) == 0x100) {
        // Bit 8 means a memory destination, so its combination with modes 0 and 1 is free for the
        // extended form.
        put(text, sizeof text, "%sx", name);
        set_sized(d, text, size);
        pair_operands(d, op);
    } else {
        set_sized(d, name, size);
        register_ea_operands(d, op, size);
    }
}

void line11(Decode &d, uint32_t op)
{
    uint32_t size = (op >> 6) & 3;
    char ea[48];
    if (size == 3) {
        uint32_t sz = (op & 0x100) ? 2 : 1;
        set_sized(d, "cmpa", sz);
        source_ea(d, op, sz, ea);
        put(d.operands, OPERAND_ROOM, "%s,a%u", ea, (op >> 9) & 7);
    } else if ((op & 0x138) == 0x108) {
        // Mode 1 with bit 8 set is cmpm; it is tested before eor, which has the same bit set.
        set_sized(d, "cmpm", size);
        put(d.operands, OPERAND_ROOM, "(a%u)+,(a%u)+", op & 7, (op >> 9) & 7);
    } else {
        set_sized(d, (op & 0x100) ? "eor" : "cmp", size);
        register_ea_operands(d, op, size);
    }
}

void line14(Decode &d, uint32_t op)
{
    uint32_t size = (op >> 6) & 3;
    char direction = (op & 0x100) ? 'l' : 'r';
    if (size == 3) {
        // Size 3 is the memory form, word-sized and without a count, with the kind of shift in
        // bits 9-10. In the register form below, the kind is in bits 3-4.
        put(d.mnemonic, sizeof d.mnemonic, "%s%c.w", shift_names[(op >> 9) & 3], direction);
        source_ea(d, op, 1, d.operands);
        return;
    }
    put(d.mnemonic, sizeof d.mnemonic, "%s%c.%c", shift_names[(op >> 3) & 3], direction, size_chars[size]);
    uint32_t count = (op >> 9) & 7;
    // Bit 5 makes the field a register number, where 0 really is d0; only an immediate count reads
    // 0 as 8. $E248 is "lsr.w #1,d0".
    if (op & 0x20) put(d.operands, OPERAND_ROOM, "d%u,d%u", count, op & 7);
    else put(d.operands, OPERAND_ROOM, "#%u,d%u", count ? count : 8, op & 7);
}

}  // namespace

// Dispatches on the top four opcode bits and returns the length in bytes, so the next instruction
// starts at address plus the result.
uint32_t m68k_disassemble(uint32_t address, char text[M68K_DISASM_TEXT])
{
    Decode d;
    d.start = address;
    d.cursor = address + 2;
    d.mnemonic[0] = 0;
    d.operands[0] = 0;
    uint32_t op = debug_peek_word_68k(address);
    switch (op >> 12) {
    case 0: line0(d, op); break;
    case 1:
    case 2:
    case 3: line_move(d, op); break;
    case 4: line4(d, op); break;
    case 5: line5(d, op); break;
    case 6: line6(d, op); break;
    case 7:
        set_mnemonic(d, "moveq");
        // The byte is signed and printed in decimal: $70FF gives "#-1,d0".
        put(d.operands, OPERAND_ROOM, "#%d,d%u", (int)(int8_t)(op & 0xFF), (op >> 9) & 7);
        break;
    case 8:
    case 12: line_or_and(d, op); break;
    case 9:
    case 13: line_sub_add(d, op); break;
    case 10:
    case 15:
        set_mnemonic(d, (op >> 12) == 10 ? "line-a" : "line-f");
        // The low twelve bits are shown as the operand, so $A123 becomes "line-a" with "#$123".
        put(d.operands, OPERAND_ROOM, "#$%X", op & 0xFFF);
        break;
    case 11: line11(d, op); break;
    default: line14(d, op); break;
    }
    if (!d.mnemonic[0]) {
        set_mnemonic(d, "dc.w");
        put(d.operands, OPERAND_ROOM, "$%04X", op);
        // Takes back any extension words read, so the result is 2 and decoding goes on at the very
        // next word.
        d.cursor = address + 2;
    }
    // The mnemonics set here have at most seven characters, so padding to eight always leaves a
    // space before the operands.
    if (d.operands[0]) put(text, M68K_DISASM_TEXT, "%-8s%s", d.mnemonic, d.operands);
    else put(text, M68K_DISASM_TEXT, "%s", d.mnemonic);
    return d.cursor - address;
}

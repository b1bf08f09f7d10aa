// The 68000 disassembler: lines and lengths for every addressing mode and the odd
// cases, the reads behind it, and all 65,536 opcode words against binutils' objdump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_68000/cpu68k.h"
#include "debugger/cpu_debugger.h"
#include "debugger/m68k_disasm.h"
#include "debugger_fixture.h"

namespace {

// Places opcode words in DebugMemory, runs m68k_disassemble on them and compares the text and the
// length in bytes. The table below covers chosen instructions, and two tests check where the words
// are read from, on a plain machine and with a 32X library. The last test, built when
// VANTREL_M68K_OBJDUMP names the tool, takes all 65,536 opcodes: objdump_slots collects the tool's
// lines, map_objdump and map_operand rewrite them in the debugger's syntax, and allowed_difference
// sorts accepted mismatches from failures.
struct Row {
    std::vector<uint16_t> words;
    uint32_t start;
    const char *line;
    uint32_t length;
};

// Branch and pc-relative targets count from start + 2, the word after the opcode: bra with 0x0010
// at 0x1000 gives $1012, dble with 0xFFF0 at 0x100 gives $102 - $10 = $F2.
const Row rows[] = {
    {{0x4E71}, 0x100, "nop", 2},
    {{0x4E74}, 0x100, "dc.w    $4E74", 2},
    {{0x6000, 0x0010}, 0x1000, "bra     $1012", 4},
    {{0x60FE}, 0x1000, "bra     $1000", 2},
    {{0x51C8, 0xFFFE}, 0x200, "dbf     d0,$200", 4},
    {{0x48E7, 0xFFFE}, 0x100, "movem.l d0-d7/a0-a6,-(a7)", 4},
    {{0x4CDF, 0x7FFF}, 0x100, "movem.l (a7)+,d0-d7/a0-a6", 4},
    {{0x48A0, 0x0000}, 0x100, "movem.w ,-(a0)", 4},
    {{0x2F3C, 0x1234, 0x5678}, 0x100, "move.l  #$12345678,-(a7)", 6},
    {{0x3039, 0x00FF, 0x0000}, 0x100, "move.w  $FF0000.l,d0", 6},
    {{0x41FA, 0x0010}, 0x1000, "lea     $1012(pc),a0", 4},
    {{0x1030, 0x1004}, 0x100, "move.b  $4(a0,d1.w),d0", 4},
    {{0x1030, 0x90FE}, 0x100, "move.b  -$2(a0,a1.w),d0", 4},
    {{0x023C, 0x00FE}, 0x100, "andi    #$FE,ccr", 4},
    {{0x007C, 0x0700}, 0x100, "ori     #$700,sr", 4},
    {{0x0280, 0x00FF, 0x0000}, 0x100, "andi.l  #$FF0000,d0", 6},
    {{0x7AFF}, 0x100, "moveq   #-1,d5", 2},
    {{0x4E4F}, 0x100, "trap    #15", 2},
    {{0xA123}, 0x100, "line-a  #$123", 2},
    {{0xFFFF}, 0x100, "line-f  #$FFF", 2},
    {{0x303D}, 0x100, "move.w  ?,d0", 2},
    {{0x0000, 0x0000}, 0x100, "ori.b   #$0,d0", 4},
    // Odd cases beside those: a 16-bit displacement of 0x8000, movep both ways, the
    // longest instruction, the three exg forms, a movem list split at d7/a0, an
    // abs.w not sign-extended, and the pc-relative index form.
    {{0x3028, 0x8000}, 0x100, "move.w  -$8000(a0),d0", 4},
    {{0x0188, 0x0010}, 0x100, "movep.w d0,$10(a0)", 4},
    {{0x0348, 0xFFF0}, 0x100, "movep.l -$10(a0),d1", 4},
    {{0x23F9, 0x0001, 0x0002, 0x00FF, 0x0004}, 0x100, "move.l  $10002.l,$FF0004.l", 10},
    {{0xC348}, 0x100, "exg     a1,a0", 2},
    {{0xC141}, 0x100, "exg     d0,d1", 2},
    {{0xC388}, 0x100, "exg     d1,a0", 2},
    {{0x48E7, 0x0180}, 0x100, "movem.l d7/a0,-(a7)", 4},
    {{0x3038, 0x8000}, 0x100, "move.w  $8000.w,d0", 4},
    {{0x303B, 0x18FE}, 0x100, "move.w  $100(pc,d1.l),d0", 4},
    {{0x4E50, 0xFFF0}, 0x100, "link    a0,#-$10", 4},
    {{0x0800, 0x01D0}, 0x100, "btst    #208,d0", 4},
    {{0xE3D0}, 0x100, "lsl.w   (a0)", 2},
    {{0xE168}, 0x100, "lsl.w   d0,d0", 2},
    {{0xE548}, 0x100, "lsl.w   #2,d0", 2},
    {{0x4E60}, 0x100, "move    a0,usp", 2},
    {{0x40C0}, 0x100, "move    sr,d0", 2},
    {{0x5FC8, 0xFFF0}, 0x100, "dble    d0,$F2", 4},
    {{0x50C0}, 0x100, "st      d0", 2},
    {{0x5E40}, 0x100, "addq.w  #7,d0", 2},
    {{0x5140}, 0x100, "subq.w  #8,d0", 2},
    {{0x4A7C, 0x1234}, 0x100, "tst.w   #$1234", 4},
    {{0x4480}, 0x100, "neg.l   d0", 2},
    {{0x4580}, 0x100, "chk     d0,d2", 2},
    {{0x4100}, 0x100, "dc.w    $4100", 2},
};

TEST(M68kDisassemble, LinesAndLengths)
{
    DebugMemory memory;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        // Words of earlier rows stay in memory behind the new ones, so a row has to list each
        // extension word its instruction reads.
        memory.place(row.start, row.words);
        char text[M68K_DISASM_TEXT];
        EXPECT_EQ(row.length, m68k_disassemble(row.start, text));
        EXPECT_STREQ(row.line, text);
    }
}

// Returns nop, so a disassembler that called the handler would print nop where the test expects
// zeros decoded as ori.b.
uint32_t read_handled(uint32_t) { return 0x4E71; }

TEST(M68kDisassemble, CodeBehindAReadHandlerReadsZero)
{
    DebugMemory memory;
    memory.place(0x100, {0x4E71});
    // The map has one entry for each 64 KB, so entry 0xA1 serves 0xA10000. DebugMemory's
    // destructor puts the old entry back.
    cpu68k_main_state.memory_map[0xA1].read16 = read_handled;
    char text[M68K_DISASM_TEXT];
    EXPECT_EQ(4u, m68k_disassemble(0xA10000, text));
    EXPECT_STREQ("ori.b   #$0,d0", text);
    EXPECT_EQ(0x4E71u, debug_peek_word_68k(0x100));
}

TEST(M68kDisassemble, ThirtyTwoXReadsThroughTheRomBank)
{
    DebugMemory memory;
    Fake32x fake;
    fake.rom_word(0x000100, 0x4E71);
    fake.rom_word(0x300100, 0x4E75);
    fake.ram_word(0x0010, 0x7001);
    fake.open();
    struct Read {
        uint32_t address;
        uint32_t word;
    } reads[] = {
        {0x000100, 0x4E71}, {0x880100, 0x4E71}, {0x900100, 0x4E75},  {0xFF0010, 0x7001}, {0xE00010, 0x7001},
        {0x400000, 0},      {0xA00000, 0},      {0x1000100, 0x4E71}, {0x3FFFFE, 0},  // beyond the ROM's size
    };
    // The bank changes after open(), so the reads show the register's present value: 0x900100 maps
    // to 3 * 0x100000 + 0x100 = 0x300100, which holds 4E75. 0x880100 is ROM offset 0x100, 0xE00010
    // mirrors 0xFF0010, and 0x1000100 loses the bits above 24 and becomes 0x100.
    fake.bank = 3;
    for (const Read &r : reads) EXPECT_EQ(r.word, debug_peek_word_68k(r.address)) << std::hex << r.address;
    fake.bank_readable = false;
    // A bank number that cannot be read gives 0, not the word of some other bank.
    EXPECT_EQ(0u, debug_peek_word_68k(0x900100));
    char text[M68K_DISASM_TEXT];
    m68k_disassemble(0x900100, text);
    EXPECT_STREQ("ori.b   #$0,d0", text);
}

#ifdef VANTREL_M68K_OBJDUMP
// --- Against objdump ---------------------------------------------------------------
// Every opcode word in a 12-byte slot whose five extension words are a one-word
// filler instruction, so that objdump's byte stream realigns at each slot. objdump
// prints MIT syntax; map_objdump turns its line into the debugger's syntax.

std::string upper_hex(unsigned long long v)
{
    char b[24];
    std::snprintf(b, sizeof b, "%llX", v);
    return b;
}

std::string disp_text(long long v)
{
    return v < 0 ? "-$" + upper_hex((unsigned long long)-v) : "$" + upper_hex((unsigned long long)v);
}

std::string reg_name(const std::string &r)
{  // "%d3" -> "d3"
    if (r == "%fp") return "a6";
    if (r == "%sp") return "a7";
    return r.substr(1);
}

bool starts_with(const std::string &s, const char *p) { return s.compare(0, std::strlen(p), p) == 0; }

// Commas inside parentheses belong to an operand: "%a0@(0,%d1:w),%d2" gives two parts. Empty text
// gives no parts, and map_objdump then returns the bare name.
std::vector<std::string> split_operands(const std::string &s)
{
    std::vector<std::string> out;
    int depth = 0;
    std::string cur;
    for (char c : s) {
        if (c == '(') depth++;
        if (c == ')') depth--;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!s.empty()) out.push_back(cur);
    return out;
}

// "%d0-%fp/%a7" -> the debugger's runs, never crossing from d7 to a0.
std::string register_list(const std::string &s)
{
    // Numbers 0-7 stand for d0-d7 and 8-15 for a0-a7, so a range such as %d0-%fp is filled in by
    // counting from 0 to 14.
    bool in[16] = {};
    size_t i = 0;
    auto number = [](const std::string &r) {
        std::string n = reg_name(r);
        return (n[0] == 'a' ? 8 : 0) + (n[1] - '0');
    };
    while (i < s.size()) {
        size_t end = s.find('/', i);
        if (end == std::string::npos) end = s.size();
        std::string item = s.substr(i, end - i);
        size_t dash = item.find('-');
        int a = number(item.substr(0, dash)), b = dash == std::string::npos ? a : number(item.substr(dash + 1));
        for (int k = a; k <= b; k++) in[k] = true;
        i = end + 1;
    }
    std::string out;
    for (int k = 0; k < 16;) {
        if (!in[k]) {
            k++;
            continue;
        }
        // The run ends where k / 8 changes, between 7 and 8, so sixteen set registers print as
        // d0-d7/a0-a7.
        int last = k;
        while (last + 1 < 16 && (last + 1) / 8 == k / 8 && in[last + 1]) last++;
        char kind = k < 8 ? 'd' : 'a';
        if (!out.empty()) out += '/';
        out += std::string(1, kind) + std::to_string(k & 7);
        if (last > k) out += "-" + std::string(1, kind) + std::to_string(last & 7);
        k = last + 1;
    }
    return out;
}

// One MIT operand in the debugger's syntax. mnemonic is the base name, size its b/w/l.
std::string map_operand(const std::string &o, size_t index, const std::string &base, char size)
{
    // Immediates: the instructions listed keep objdump's decimal number, bit numbers are cut to 8
    // bits and stay decimal, and most others become hex cut to the operand's size, which turns -1
    // into $FF, $FFFF or $FFFFFFFF.
    if (o[0] == '#') {
        long long v = std::stoll(o.substr(1), nullptr, 0);
        static const char *const decimal[] = {"moveq", "addq", "subq", "trap", "asl", "asr",
                                              "lsl",   "lsr",  "roxl", "roxr", "rol", "ror"};
        for (const char *d : decimal)
            if (base == d) return o;
        if (base == "btst" || base == "bchg" || base == "bclr" || base == "bset") {
            if (index == 0) return "#" + std::to_string(v & 0xFF);  // the bit number
            // An immediate in second place is the operand being tested, which is a byte.
            size = 'b';
        }
        if (base == "link") return "#" + disp_text(v);
        if (base == "movem") return "";  // an empty mask
        unsigned long long mask = size == 'b' ? 0xFF : size == 'l' ? 0xFFFFFFFFull : 0xFFFF;
        return "#$" + upper_hex((unsigned long long)v & mask);
    }
    if (starts_with(o, "0x")) {  // absolute address or branch target
        unsigned long long v = std::stoull(o, nullptr, 16);
        static const char *const targets[] = {"bra", "bsr", "bhi", "bls", "bcc", "bcs", "bne", "beq",
                                              "bvc", "bvs", "bpl", "bmi", "bge", "blt", "bgt", "ble"};
        // Targets print without .w or .l. A d in front of a branch name gives the matching loop
        // instruction, bne and dbne; dbt and dbf have no such branch and are compared on their
        // own.
        for (const char *t : targets)
            if (base == t || base == std::string("d") + t) return "$" + upper_hex(v);
        if (base == "dbt" || base == "dbf") return "$" + upper_hex(v);
        // abs.w comes sign-extended; the fillers' abs.l values never fit a word.
        if (v <= 0x7FFF) return "$" + upper_hex(v) + ".w";
        // The word address 0xD080 comes as 0xffffd080 and goes back to $D080.w.
        if (v >= 0xFFFF8000ull) return "$" + upper_hex(v & 0xFFFF) + ".w";
        return "$" + upper_hex(v) + ".l";
    }
    size_t at = o.find('@');
    if (at == std::string::npos) {
        if (base == "movem") return register_list(o);
        return reg_name(o);
    }
    std::string reg = reg_name(o.substr(0, at));
    std::string rest = o.substr(at + 1);
    if (rest.empty()) return "(" + reg + ")";
    if (rest == "+") return "(" + reg + ")+";
    if (rest == "-") return "-(" + reg + ")";
    // Other forms are passed through in angle brackets, so that a failure message shows them as
    // not translated.
    if (rest[0] != '(' || rest.back() != ')' || rest.find('@') != std::string::npos) return "<" + o + ">";
    std::string inner = rest.substr(1, rest.size() - 2);
    size_t comma = inner.find(',');
    if (comma == std::string::npos) {
        // The pc-relative form holds the target address in hex, the others a decimal displacement,
        // hence the two conversions: 28672 becomes $7000.
        if (reg == "pc") return "$" + upper_hex(std::stoull(inner, nullptr, 16)) + "(pc)";
        return disp_text(std::stoll(inner)) + "(" + reg + ")";
    }
    std::string index_text = inner.substr(comma + 1);  // "%d1:w", maybe with ":2" scale
    std::string index_reg = reg_name(index_text.substr(0, index_text.find(':')));
    // The letter after the colon is the size; a scale behind it is not carried over.
    char index_size = index_text[index_text.find(':') + 1];
    std::string where = inner.substr(0, comma);
    // With an index the displacement is hex, and a negative one comes sign-extended: read as
    // unsigned and then cast, ffffffffffffff80 is -128, printed -$80.
    std::string head = reg == "pc" ? "$" + upper_hex(std::stoull(where, nullptr, 16))
                                   : disp_text((long long)std::stoull(where, nullptr, 16));
    return head + "(" + reg + "," + index_reg + "." + index_size + ")";
}

// Works in steps: split off the mnemonic, separate its size letter, map each operand, then pad the
// name to 8 columns. The size has to be known before the operands, because it decides how wide an
// immediate is printed.
std::string map_objdump(const std::string &line)
{
    if (starts_with(line, ".short 0x")) {
        char b[16];
        std::snprintf(b, sizeof b, "dc.w    $%04lX", std::stoul(line.substr(7), nullptr, 16));
        return b;
    }
    size_t space = line.find(' ');
    std::string mnemonic = line.substr(0, space);
    std::string operands = space == std::string::npos ? "" : line.substr(space + 1);
    std::string base = mnemonic;
    char size = 0;
    static const char *const sized[] = {"ori",   "andi", "subi", "addi", "eori", "cmpi", "move", "movea", "movem",
                                        "movep", "addq", "subq", "or",   "and",  "sub",  "add",  "suba",  "adda",
                                        "subx",  "addx", "cmp",  "cmpa", "cmpm", "eor",  "negx", "clr",   "neg",
                                        "not",   "tst",  "ext",  "divu", "divs", "mulu", "muls", "asl",   "asr",
                                        "lsl",   "lsr",  "roxl", "roxr", "rol",  "ror",  "link", "chk"};
    static const char *const branches[] = {"bra", "bsr", "bhi", "bls", "bcc", "bcs", "bne", "beq",
                                           "bvc", "bvs", "bpl", "bmi", "bge", "blt", "bgt", "ble"};
    char last = mnemonic.back();
    // Branches go first: their final s or w tells the length of the displacement, which the
    // debugger does not print, so bnes and bnew both become bne.
    for (const char *b : branches)
        if (mnemonic.size() == 4 && mnemonic.compare(0, 3, b) == 0 && (last == 's' || last == 'w')) base = b;
    // The last letter is a size just when the rest is a listed name. So "roll" becomes rol with
    // size l, while "rol" stays whole, since "ro" is not listed.
    if (base == mnemonic && (last == 'b' || last == 'w' || last == 'l'))
        for (const char *s : sized)
            if (mnemonic.substr(0, mnemonic.size() - 1) == s) {
                base = s;
                size = last;
            }
    std::vector<std::string> parts = split_operands(operands);
    std::string mapped;
    bool status_register = false;
    for (size_t i = 0; i < parts.size(); i++) {
        if (parts[i] == "%sr" || parts[i] == "%ccr" || parts[i] == "%usp") status_register = true;
        if (i) mapped += ',';
        mapped += map_operand(parts[i], i, base, size);
    }
    std::string name = base;
    // Instructions on sr, ccr and usp, and also link and chk, print without a size, as in "andi
    // #$FE,ccr".
    if (size && !status_register && base != "link" && base != "chk") name += std::string(".") + size;
    if (parts.empty()) return name;
    char b[128];
    std::snprintf(b, sizeof b, "%-8s%s", name.c_str(), mapped.c_str());
    return std::string(b).substr(0, 59);
}

struct Dumped {
    std::string text;
    uint32_t length;
};

// objdump's first instruction of each 12-byte slot of the words given.
std::vector<Dumped> objdump_slots(const std::vector<uint16_t> &opcodes, uint16_t filler)
{
    std::string path = ::testing::TempDir() + "m68k_slots.bin";
    std::vector<uint8_t> bytes;
    for (uint16_t op : opcodes) {
        // Six words fill the 12-byte slot and are written high byte first, as the 68000 reads
        // them. The longest 68000 instruction has 10 bytes, so at least one filler is left in each
        // slot.
        uint16_t slot[6] = {op, filler, filler, filler, filler, filler};
        for (uint16_t w : slot) {
            bytes.push_back((uint8_t)(w >> 8));
            bytes.push_back((uint8_t)w);
        }
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (!f) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::string command = std::string(VANTREL_M68K_OBJDUMP) + " -b binary -m m68k:68000 -D " + path;
    FILE *p = popen(command.c_str(), "r");
    EXPECT_TRUE(p);
    // Sized up front, so a slot for which no line is read keeps empty text and length 0 and does
    // not shift the ones behind it.
    std::vector<Dumped> out(opcodes.size(), Dumped{"", 0});
    if (!p) return out;
    char line[512];
    long previous = -1;
    while (std::fgets(line, sizeof line, p)) {
        char *colon = std::strchr(line, ':');
        char *tab = colon ? std::strchr(colon + 2, '\t') : nullptr;
        // Instruction lines hold address, colon, tab, bytes, tab, text; lines without that shape,
        // such as headings, are passed over.
        if (!colon || !tab || colon[1] != '\t') continue;
        long address = std::strtol(line, nullptr, 16);
        // A length is known when the next line arrives: it is the distance between the two
        // addresses. An opcode at 24 followed by a line at 30 sets out[2].length to 6.
        if (previous >= 0 && previous % 12 == 0 && (size_t)(previous / 12) < out.size())
            out[(size_t)(previous / 12)].length = (uint32_t)(address - previous);
        previous = address;
        if (address % 12 == 0 && (size_t)(address / 12) < out.size()) {
            std::string text = tab + 1;
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            out[(size_t)(address / 12)].text = text;
        }
    }
    pclose(p);
    std::remove(path.c_str());
    return out;
}

// Lines the decoder defines itself, and modes an instruction does not allow (objdump
// rejects the word; with its address fields made (a0) objdump names the same instruction).
bool allowed_difference(uint16_t op, const std::string &ours, const std::string &theirs, const std::string &with_a0)
{
    if (ours.find('?') != std::string::npos) return true;  // mode 7 with register 5-7
    // Lines A and F whole (objdump decodes later chips' coprocessor words there).
    if ((op >> 12) == 10 && starts_with(ours, "line-a")) return true;
    if ((op >> 12) == 15 && starts_with(ours, "line-f")) return true;
    // From here on a difference is accepted just when objdump gave the word as data; two different
    // decodings are a failure.
    if (!starts_with(theirs, "dc.w")) return false;
    if ((op >> 12) == 7 && (op & 0x100) && starts_with(ours, "moveq")) return true;  // bit 8 not looked at
    if ((op & 0xF8C0) == 0xE8C0) return true;  // memory shifts: bit 11 not looked at
    std::string name = ours.substr(0, ours.find(' '));
    std::string variant = with_a0.substr(0, with_a0.find(' '));
    if (name == "movea.b" && variant == "move.b") return true;  // movea has no byte size
    return name == variant;
}

// The opcode with its source address field (and a move's destination) made (a0).
uint16_t with_a0_fields(uint16_t op)
{
    // 0x303D, a move.w whose source is mode 7 with register 5, becomes 0x3010 and then, with the
    // destination set to mode 2 and register 0, 0x3090, which is move.w (a0),(a0).
    uint16_t v = (uint16_t)((op & ~0x3F) | 0x10);
    if ((op >> 12) >= 1 && (op >> 12) <= 3) v = (uint16_t)((v & ~0xFC0) | 0x080);
    return v;
}

TEST(M68kDisassemble, EveryOpcodeAgreesWithObjdump)
{
    DebugMemory memory;
    std::vector<uint16_t> all(65536);
    for (uint32_t op = 0; op < 65536; op++) all[op] = (uint16_t)op;
    std::vector<uint16_t> variants(65536);
    for (uint32_t op = 0; op < 65536; op++) variants[op] = with_a0_fields((uint16_t)op);
    int allowed = 0, compared = 0;
    // Two fillers give two sets of extension words: as a 16-bit displacement 0x7000 is positive
    // and 0xD080 negative.
    for (uint16_t filler : {0x7000, 0xD080}) {
        SCOPED_TRACE(filler);
        std::vector<Dumped> theirs = objdump_slots(all, filler);
        std::vector<Dumped> with_a0 = objdump_slots(variants, filler);
        ASSERT_EQ(65536u, theirs.size());
        int failures = 0;
        // The slots take 65536 * 12 = 786,432 bytes, which fits in DebugMemory's 1 MB.
        for (uint32_t op = 0; op < 65536; op++)
            memory.place(op * 12u, {(uint16_t)op, filler, filler, filler, filler, filler});
        // Stops after 40 failures, and the count checked at the end then falls short too.
        for (uint32_t op = 0; op < 65536 && failures < 40; op++) {
            char text[M68K_DISASM_TEXT];
            uint32_t length = m68k_disassemble(op * 12u, text);
            std::string mapped = map_objdump(theirs[op].text);
            compared++;
            if (mapped == text && length == theirs[op].length) continue;
            if (allowed_difference((uint16_t)op, text, mapped, map_objdump(with_a0[op].text))) {
                allowed++;
                continue;
            }
            failures++;
            ADD_FAILURE() << std::hex << "op " << op << ": ours \"" << text << "\" (" << length << "), objdump \""
                          << theirs[op].text << "\" -> \"" << mapped << "\" (" << theirs[op].length << ")";
        }
    }
    EXPECT_EQ(131072, compared);
    // Goes into the test report for information; no limit is checked.
    RecordProperty("allowed_differences", allowed);
}
#endif

}  // namespace

// The SH-2 disassembler: its fixed forms, every opcode within 36 characters, and the same
// instruction as binutils' objdump for every opcode objdump decodes as SH-2.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sh2.h"
#include "test_cases.h"

#include <gtest/gtest.h>

namespace {

// Tests DasmSH2 in three ways: a table of exact lines, a sweep of all 65,536 opcodes for length
// and overruns, and a comparison with objdump where that tool exists. For the comparison, the
// opcodes go into a binary file, objdump's listing is read into a map by opcode, and each entry is
// set against our line. Our line first has its PC-relative operand replaced, then any deliberate
// difference rewritten, and only then are both texts normalised. That order matters, because the
// first two steps rely on the fixed columns and upper case that normalising removes.
std::string dasm(uint32_t address, uint16_t op)
{
    // Room for 36 characters and the terminator, the longest line the sweep below allows.
    char out[37];
    EXPECT_EQ(DasmSH2(out, address, op), 0);
    return out;
}

// One opcode and the exact line expected, padding included. The address matters because targets
// print as absolute: 0xD003 at 0x1002 reads from (0x1002 & ~3) + 4 + 3 * 4 = 0x1010.
struct DasmCase {
    const char *name;
    uint32_t address;
    uint16_t op;
    const char *text;
};
VANTREL_PRINT_CASE_BY_NAME(DasmCase)

const DasmCase dasm_cases[] = {
    {"NOP", 0x1000, 0x0009, "NOP"},
    {"NOP with register fields", 0x1000, 0x0F09, "NOP"},
    {"MOV SP SP", 0x1000, 0x6FF3, "MOV     SP,SP"},
    {"STS L PR to the stack", 0x1000, 0x4F22, "STS.L   PR,@-SP"},
    {"MAC L n first", 0x1000, 0x0A1F, "MAC.L   @R10+,@R1+"},
    {"MAC W m first", 0x1000, 0x4A1F, "MAC.W   @R1+,@R10+"},
    {"BT S to itself", 0x1000, 0x8DFE, "BTS     $00001000"},
    {"BF S forward", 0x1000, 0x8F01, "BFS     $00001006"},
    {"BRA to itself", 0x06000010, 0xAFFE, "BRA     $06000010"},
    {"BSR backward", 0x1000, 0xB800, "BSR     $00000004"},
    {"MOV L PC relative unaligned", 0x1002, 0xD003, "MOV.L   @($0C,PC),R0  ; @$00001010"},
    {"MOV L PC relative aligned", 0x1000, 0xD1FF, "MOV.L   @($3FC,PC),R1  ; @$00001400"},
    {"MOV W PC relative", 0x1000, 0x91FF, "MOV.W   @($1FE,PC),R1  ; @$00001202"},
    {"MOVA", 0x1002, 0xC701, "MOVA    @($0004,PC),R0  ; @$00001008"},
    {"MOV immediate unsigned", 0x1000, 0xE0FF, "MOV     #$FF,R0"},
    {"ADD immediate unsigned", 0x1000, 0x7F80, "ADD     #$80,SP"},
    {"unknown", 0x1000, 0xF123, "unknown $F123"},
    {"invalid", 0x1000, 0x8200, "invalid $8200"},
    {"group 3 hole", 0x1000, 0x3001, "??????  R0,R0"},
    {"group 3 hole registers", 0x1000, 0x3A59, "??????  R5,R10"},
    {"group 0 hole", 0x1000, 0x0000, "??????  $0000"},
    {"group 4 hole", 0x1000, 0x4A0C, "??????  $4A0C"},
    {"group 2 hole", 0x1000, 0x2123, "??????  $2123"},
    {"GBR word displacement four digits", 0x1000, 0xC5FF, "MOV.W   @($01FE,GBR),R0"},
    {"GBR byte displacement", 0x1000, 0xC0FF, "MOV.B   R0,@($FF,GBR)"},
    {"word displacement register", 0x1000, 0x85FF, "MOV.W   @($1E,SP),R0"},
    {"STC GBR prints STS", 0x1000, 0x0312, "STS     GBR,R3"},
    {"STC SR", 0x1000, 0x0302, "STC     SR,R3"},
    {"JSR bare register", 0x1000, 0x4E0B, "JSR     R14"},
    {"JMP bare register", 0x1000, 0x412B, "JMP     R1"},
    {"TAS bare register", 0x1000, 0x421B, "TAS     R2"},
    {"MOV L displacement", 0x1000, 0x1FFF, "MOV.L   SP,@($3C,SP)"},
    {"MOV L load displacement", 0x1000, 0x5123, "MOV.L   @($0C,R2),R1"},
    {"TRAPA", 0x1000, 0xC3FF, "TRAPA   #$FF"},
    {"OR B GBR", 0x1000, 0xCF0F, "OR.B    #$0F,@(R0,GBR)"},
    {"CMP EQ immediate", 0x1000, 0x88FF, "CMP/EQ  #$FF,R0"},
    {"DMULS L", 0x1000, 0x312D, "DMULS.L R2,R1"},
    {"CMP STR", 0x1000, 0x212C, "CMP/STR R2,R1"},
    {"LDC L SR", 0x1000, 0x4F07, "LDC.L   @SP+,SR"},
    {"MOV B indexed store", 0x1000, 0x0124, "MOV.B   R2,@(R0,R1)"},
};

// Runs Formats once for each row of dasm_cases.
class Sh2Dasm : public ::testing::TestWithParam<DasmCase> {};

}  // namespace

TEST_P(Sh2Dasm, Formats)
{
    const DasmCase &c = GetParam();
    EXPECT_EQ(dasm(c.address, c.op), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sh2Dasm, ::testing::ValuesIn(dasm_cases), case_name<DasmCase>);

TEST(Sh2DasmAll, EveryOpcodeFitsItsLine)
{
    // The two ends of the address space, so that backward targets wrap below 0 and forward ones
    // wrap past the top.
    const uint32_t addresses[] = {0x00000000, 0xFFFFFFFE};
    for (uint32_t address : addresses)
        for (uint32_t op = 0; op < 0x10000; op++) {
            char out[64];
            // The buffer is larger than a line needs and filled with 0x55, so a write past byte 36
            // shows up as a changed byte instead of corrupting the stack.
            std::memset(out, 0x55, sizeof out);
            DasmSH2(out, address, (uint16_t)op);
            const size_t n = strnlen(out, sizeof out);
            ASSERT_LE(n, 36u) << std::hex << op;
            ASSERT_GT(n, 0u) << std::hex << op;
            for (size_t i = 37; i < sizeof out; i++) ASSERT_EQ(out[i], 0x55) << std::hex << op;
            // A cut line would lose the end of an address or a register.
            const char *comment = std::strstr(out, "; @$");
            if (comment) {
                // The four characters skipped are the marker itself; a full eight-digit address
                // must follow.
                ASSERT_EQ(std::strlen(comment + 4), 8u) << out;
            }
        }
}

#ifndef _WIN32  // objdump is a tool of the build machine
namespace {

// Text in a comparable form: lower case, SP as r15, every number in decimal, immediates
// as their unsigned byte, objdump's comments and labels dropped, one space after the
// mnemonic.
std::string normalise(const std::string &text)
{
    // Walks the text once, copying characters in lower case and rewriting each number as it is
    // met; the SP replacement is a second pass over the result.
    std::string s = text;
    const size_t bang = s.find('!');
    if (bang != std::string::npos) s.resize(bang);
    std::string out;
    size_t i = 0;
    bool in_mnemonic = true, spaced = false;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '<') {  // a label
            while (i < s.size() && s[i] != '>') i++;
            i++;
            continue;
        }
        if (std::isspace((unsigned char)c)) {
            // The first blank after the mnemonic becomes the one space kept. Later blanks are
            // dropped, so a tab or a space after a comma makes no difference.
            if (in_mnemonic && !out.empty() && !spaced) {
                out += ' ';
                spaced = true;
                in_mnemonic = false;
            }
            i++;
            continue;
        }
        // The # is taken before the sign and the digits, so that the number after it is known to
        // be an immediate.
        const bool imm = c == '#';
        if (imm) {
            out += '#';
            i++;
        }
        long value = 0;
        bool number = false, neg = false;
        // A minus counts as a sign only before a digit; in @-R15 it is an addressing mode and is
        // copied as it stands.
        if (i < s.size() && s[i] == '-' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1])) {
            neg = true;
            i++;
        }
        if (i < s.size() && s[i] == '$') {
            value = std::strtol(s.c_str() + i + 1, nullptr, 16);
            i++;
            while (i < s.size() && std::isxdigit((unsigned char)s[i])) i++;
            number = true;
        } else if (!in_mnemonic && i + 1 < s.size() && s[i] == '0' && s[i + 1] == 'x') {
            value = std::strtol(s.c_str() + i + 2, nullptr, 16);
            i += 2;
            while (i < s.size() && std::isxdigit((unsigned char)s[i])) i++;
            number = true;
        } else if (!in_mnemonic && i < s.size() && std::isdigit((unsigned char)s[i]) &&
                   (out.empty() || !std::isalpha((unsigned char)out.back()))) {
            // A digit right after a letter belongs to a register name and is not read as a number.
            // In r10 the 1 is copied as a character and the 0 is then read as the number 0, which
            // still gives r10.
            value = std::strtol(s.c_str() + i, nullptr, 10);
            while (i < s.size() && std::isdigit((unsigned char)s[i])) i++;
            number = true;
        }
        if (number) {
            if (neg) value = -value;
            // The mask comes after the negation: #-1 becomes 255, the same as #$FF. Displacements
            // are not masked.
            if (imm) value &= 0xFF;
            out += std::to_string(value);
            continue;
        }
        // The minus was already consumed above, so it is put back when no number followed.
        if (neg) out += '-';
        if (i < s.size()) {
            out += (char)std::tolower((unsigned char)s[i]);
            i++;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // SP is R15.
    std::string r;
    for (size_t k = 0; k < out.size(); k++) {
        // Only a whole word counts: a letter or digit on either side of sp leaves it alone. The
        // extra k++ steps over the p.
        if (out.compare(k, 2, "sp") == 0 && (k + 2 == out.size() || !std::isalnum((unsigned char)out[k + 2])) &&
            (k == 0 || !std::isalnum((unsigned char)out[k - 1]))) {
            r += "r15";
            k++;
        } else {
            r += out[k];
        }
    }
    return r;
}

// PC-relative forms: the comment's effective address stands in for @(disp,PC), as
// objdump prints it.
std::string pc_relative_as_address(const std::string &text)
{
    const size_t comment = text.find("  ; @$");
    if (comment == std::string::npos) return text;
    const size_t at = text.find("@($");
    const size_t close = text.find(",PC)");
    // Joins the text before the operand, the address from its $ on, and what follows ",PC)".
    // "MOV.L   @($0C,PC),R0  ; @$00001010" becomes "MOV.L   $00001010,R0".
    return text.substr(0, at) + text.substr(comment + 5) + text.substr(close + 4, comment - close - 4);
}

// The forms this disassembler prints on purpose otherwise than objdump, each turned into
// objdump's form before the comparison.
struct FixedForm {
    // Matched against the start of the line, padding included, so "STS     GBR," leaves the other
    // STS forms alone.
    const char *ours;  // mnemonic prefix of our line
    // Shown when the entry matched no opcode.
    const char *reason;
    std::string (*as_objdump)(const std::string &ours);
    // Opcodes rewritten by this entry; the comparison requires at least one.
    int seen;
};

// Drops the eight-character mnemonic column and puts in the one given, which must carry its own
// padding: "JSR     R14" becomes "JSR     @R14".
std::string with_at(const std::string &s, const char *mnemonic) { return std::string(mnemonic) + "@" + s.substr(8); }

// Not const, because the comparison counts into seen. The first matching entry is the only one
// applied.
FixedForm fixed_forms[] = {
    {"STS     GBR,", "the debugger's display prints STC GBR,Rn as STS",
     [](const std::string &s) { return "STC     GBR," + s.substr(12); }, 0},
    {"MAC.L   ", "MAC.L names Rn first, as the display has always shown it",
     [](const std::string &s) {
         // Swaps the two operands around the comma: "@R10+,@R1+" becomes "@R1+,@R10+".
         const size_t comma = s.find(',');
         return "MAC.L   " + s.substr(comma + 1) + "," + s.substr(8, comma - 8);
     },
     0},
    {"JSR     ", "JSR prints the bare register", [](const std::string &s) { return with_at(s, "JSR     "); }, 0},
    {"JMP     ", "JMP prints the bare register", [](const std::string &s) { return with_at(s, "JMP     "); }, 0},
    {"TAS     ", "TAS.B prints as TAS with the bare register",
     [](const std::string &s) { return with_at(s, "TAS.B   "); }, 0},
    {"BTS     ", "BT/S prints as BTS (objdump: bt.s)", [](const std::string &s) { return "BT.S    " + s.substr(8); },
     0},
    {"BFS     ", "BF/S prints as BFS (objdump: bf.s)", [](const std::string &s) { return "BF.S    " + s.substr(8); },
     0},
};

}  // namespace

TEST(Sh2DasmAll, AgreesWithObjdump)
{
    const std::string objdump = SH2_OBJDUMP;
    // The path comes from the build; CMake leaves a value ending in NOTFOUND when its search
    // fails.
    if (objdump.empty() || objdump.find("NOTFOUND") != std::string::npos) GTEST_SKIP() << "no sh-elf-objdump";
    const std::string bin = ::testing::TempDir() + "sh2_all_opcodes.bin";
    {
        FILE *f = std::fopen(bin.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (uint32_t op = 0; op < 0x10000; op++) {
            // High byte first, to match -EB below. Each opcode takes two bytes, so opcode op lies
            // at address op * 2.
            const unsigned char be[2] = {(unsigned char)(op >> 8), (unsigned char)op};
            std::fwrite(be, 1, 2, f);
        }
        std::fclose(f);
    }
    const std::string command = objdump + " -D -b binary -m sh2 -EB " + bin;
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<uint32_t, std::string> decoded;  // opcode -> objdump's text
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        unsigned address, hi, lo;
        int used = 0;
        // %n is not counted in the result, so used shows whether the match got past both bytes.
        // Headings and blank lines fail here and are skipped.
        if (std::sscanf(line, " %x:\t%2x %2x %n", &address, &hi, &lo, &used) != 3 || !used) continue;
        std::string text = line + used;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // objdump prints .word for what it cannot decode; those opcodes stay out of the map and
        // are not compared.
        if (text.compare(0, 5, ".word") == 0) continue;
        decoded[(hi << 8) | lo] = text;
    }
    pclose(p);
    std::remove(bin.c_str());
    // popen can succeed even when the command then fails. Without this floor an empty map would
    // pass with nothing compared.
    ASSERT_GT(decoded.size(), 50000u);
    // The comparison keeps what tells instructions apart.
    ASSERT_EQ(normalise("MOV.L   @($0C,SP),R1"), "mov.l @(12,r15),r1");
    // Checks normalise itself: equal immediates must match, and different displacements must stay
    // different.
    ASSERT_EQ(normalise("mov\t#-1,r0"), normalise("MOV     #$FF,R0"));
    ASSERT_NE(normalise("mov.l\t@(8,r2),r1"), normalise("MOV.L   @($0C,R2),R1"));

    int differences = 0;
    for (const auto &[op, theirs] : decoded) {
        // The address has to be the opcode's place in the file, since branch targets and
        // PC-relative operands are compared as absolute addresses.
        std::string ours = pc_relative_as_address(dasm(op * 2, (uint16_t)op));
        for (FixedForm &f : fixed_forms)
            if (ours.compare(0, std::strlen(f.ours), f.ours) == 0) {
                ours = f.as_objdump(ours);
                f.seen++;
                break;
            }
        // Every mismatch is counted, but only the first 20 are printed.
        if (normalise(ours) != normalise(theirs) && differences++ < 20)
            ADD_FAILURE() << std::hex << op << ": \"" << ours << "\" vs objdump \"" << theirs << "\" ("
                          << normalise(ours) << " | " << normalise(theirs) << ")";
    }
    EXPECT_EQ(differences, 0);
    // An entry that no opcode uses any more fails here, so the list cannot keep outdated
    // exceptions.
    for (const FixedForm &f : fixed_forms) EXPECT_GT(f.seen, 0) << f.reason;
}
#endif

// SH-2 disassembler: one opcode to one line, mnemonics padded to eight columns.
#include <cstdio>

#include "sh2.h"

namespace {

// Both register fields are masked to four bits before they index this table, so the lookup can't
// leave it. Register 15 prints as SP because it is the stack pointer, the one sh2_reset loads from
// the long word at 4.
const char *const regname[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                 "R8", "R9", "R10", "R11", "R12", "R13", "R14", "SP"};

// 36 characters and the NUL. The longest lines are the PC-relative ones with a three-letter
// register or a four-digit displacement: "MOV.W   @($1FE,PC),R10  ; @$06001234" fills all 36.
enum : size_t { DASM_SIZE = 37 };

// Narrowing to int8_t drops the higher bits, so a whole opcode may be passed: 0x89FE gives
// 0xFFFFFFFE, that is -2.
uint32_t sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)(uint8_t)v; }
// Unlike sext8 this keeps whatever lies above bit 11, so the caller must mask to 12 bits first:
// 0xFFE becomes 0xFFFFFFFE.
uint32_t sext12(uint32_t v) { return (v & 0x800) ? (v | 0xFFFFF000u) : v; }

}  // namespace

// The top four bits choose the group. Operand fields are decoded up front for every opcode, and
// each group prints only the ones its format really has. An opcode without a match still yields a
// line that shows its hex value.
int DasmSH2(char *out, uint32_t address, uint16_t opcode)
{
    const unsigned op = opcode;
    const char *rn = regname[(op >> 8) & 15];
    const char *rm = regname[(op >> 4) & 15];
    const unsigned d4 = op & 15, d8 = op & 0xFF;
    // Branches count in words from address + 4, and unsigned wraparound does the backward ones: at
    // 0x1000, displacement 0xFE gives 0x1004 - 4 = 0x1000, a branch to itself.
    const uint32_t bcc = address + 4 + (sext8(op) << 1);
    const uint32_t bra = address + 4 + (sext12(op & 0xFFF) << 1);
    // Long loads clear the low two bits of the base before adding: at 0x1002 with d8 = 1 the base
    // is 0x1004 and the result 0x1008. The displacement is unsigned, so it only reaches forward.
    const uint32_t pc_long = ((address + 4) & ~3u) + d8 * 4;
// The size must be the constant: out is a pointer here, so sizeof would give the pointer's size.
#define P(...) std::snprintf(out, DASM_SIZE, __VA_ARGS__)
    switch (op >> 12) {
    case 0x0:
        // These opcodes use bits 5-4 as part of the operation, while the second switch treats bits
        // 7-4 as a register. The low four bits of the two sets don't overlap, so neither switch
        // hides a case of the other.
        switch (op & 0x3F) {
        case 0x02: P("STC     SR,%s", rn); return 0;
        case 0x03: P("BSRF    %s", rn); return 0;
        case 0x08: P("CLRT"); return 0;
        case 0x09: P("NOP"); return 0;
        case 0x0A: P("STS     MACH,%s", rn); return 0;
        case 0x0B: P("RTS"); return 0;
        case 0x12: P("STS     GBR,%s", rn); return 0;
        case 0x18: P("SETT"); return 0;
        case 0x19: P("DIV0U"); return 0;
        case 0x1A: P("STS     MACL,%s", rn); return 0;
        case 0x1B: P("SLEEP"); return 0;
        case 0x22: P("STC     VBR,%s", rn); return 0;
        case 0x23: P("BRAF    %s", rn); return 0;
        case 0x28: P("CLRMAC"); return 0;
        case 0x29: P("MOVT    %s", rn); return 0;
        case 0x2A: P("STS     PR,%s", rn); return 0;
        case 0x2B: P("RTE"); return 0;
        }
        switch (op & 15) {
        case 0x4: P("MOV.B   %s,@(R0,%s)", rm, rn); return 0;
        case 0x5: P("MOV.W   %s,@(R0,%s)", rm, rn); return 0;
        case 0x6: P("MOV.L   %s,@(R0,%s)", rm, rn); return 0;
        case 0x7: P("MUL.L   %s,%s", rm, rn); return 0;
        case 0xC: P("MOV.B   @(R0,%s),%s", rm, rn); return 0;
        case 0xD: P("MOV.W   @(R0,%s),%s", rm, rn); return 0;
        case 0xE: P("MOV.L   @(R0,%s),%s", rm, rn); return 0;
        case 0xF: P("MAC.L   @%s+,@%s+", rn, rm); return 0;
        }
        P("??????  $%04X", op);
        return 0;
    case 0x1: P("MOV.L   %s,@($%02X,%s)", rm, d4 * 4, rn); return 0;
    case 0x2: {
        static const char *const f[16] = {"MOV.B   %s,@%s",  "MOV.W   %s,@%s",  "MOV.L   %s,@%s",  nullptr,
                                          "MOV.B   %s,@-%s", "MOV.W   %s,@-%s", "MOV.L   %s,@-%s", "DIV0S   %s,%s",
                                          "TST     %s,%s",   "AND     %s,%s",   "XOR     %s,%s",   "OR      %s,%s",
                                          "CMP/STR %s,%s",   "XTRCT   %s,%s",   "MULU.W  %s,%s",   "MULS.W  %s,%s"};
        // Only entry 3 is null. It has to be tested, since a null format must not reach snprintf.
        if (!f[op & 15]) P("??????  $%04X", op);
        else P(f[op & 15], rm, rn);
        return 0;
    }
    case 0x3: {
        // There is no null test for this table, so every entry must stay a format with two %s.
        static const char *const f[16] = {"CMP/EQ  %s,%s", "??????  %s,%s", "CMP/HS  %s,%s", "CMP/GE  %s,%s",
                                          "DIV1    %s,%s", "DMULU.L %s,%s", "CMP/HI  %s,%s", "CMP/GT  %s,%s",
                                          "SUB     %s,%s", "??????  %s,%s", "SUBC    %s,%s", "SUBV    %s,%s",
                                          "ADD     %s,%s", "DMULS.L %s,%s", "ADDC    %s,%s", "ADDV    %s,%s"};
        P(f[op & 15], rm, rn);
        return 0;
    }
    case 0x4: {
        // Indexed by the low six bits, sixteen entries per value of bits 5-4; null marks a slot
        // that is no single-register instruction.
        static const char *const f[48] = {"SHLL    %s", "SHLR    %s", "STS.L   MACH,@-%s", "STC.L   SR,@-%s",
                                          "ROTL    %s", "ROTR    %s", "LDS.L   @%s+,MACH", "LDC.L   @%s+,SR",
                                          "SHLL2   %s", "SHLR2   %s", "LDS     %s,MACH",   "JSR     %s",
                                          nullptr,      nullptr,      "LDC     %s,SR",     nullptr,
                                          "DT      %s", "CMP/PZ  %s", "STS.L   MACL,@-%s", "STC.L   GBR,@-%s",
                                          nullptr,      "CMP/PL  %s", "LDS.L   @%s+,MACL", "LDC.L   @%s+,GBR",
                                          "SHLL8   %s", "SHLR8   %s", "LDS     %s,MACL",   "TAS     %s",
                                          nullptr,      nullptr,      "LDC     %s,GBR",    nullptr,
                                          "SHAL    %s", "SHAR    %s", "STS.L   PR,@-%s",   "STC.L   VBR,@-%s",
                                          "ROTCL   %s", "ROTCR   %s", "LDS.L   @%s+,PR",   "LDC.L   @%s+,VBR",
                                          "SHLL16  %s", "SHLR16  %s", "LDS     %s,PR",     "JMP     %s",
                                          nullptr,      nullptr,      "LDC     %s,VBR",    nullptr};
        const unsigned low = op & 0x3F;
        // The table goes first; its slots ending in F are null, so all those opcodes reach the
        // MAC.W test. 0x412F has low = 0x2F and prints MAC.W @R2+,@R1+.
        if (low < 48 && f[low]) P(f[low], rn);
        else if ((op & 15) == 15) P("MAC.W   @%s+,@%s+", rm, rn);
        else P("??????  $%04X", op);
        return 0;
    }
    case 0x5: P("MOV.L   @($%02X,%s),%s", d4 * 4, rm, rn); return 0;
    case 0x6: {
        static const char *const f[16] = {"MOV.B   @%s,%s",  "MOV.W   @%s,%s",  "MOV.L   @%s,%s",  "MOV     %s,%s",
                                          "MOV.B   @%s+,%s", "MOV.W   @%s+,%s", "MOV.L   @%s+,%s", "NOT     %s,%s",
                                          "SWAP.B  %s,%s",   "SWAP.W  %s,%s",   "NEGC    %s,%s",   "NEG     %s,%s",
                                          "EXTU.B  %s,%s",   "EXTU.W  %s,%s",   "EXTS.B  %s,%s",   "EXTS.W  %s,%s"};
        P(f[op & 15], rm, rn);
        return 0;
    }
    case 0x7: P("ADD     #$%02X,%s", d8, rn); return 0;
    case 0x8:
        // Bits 11-8 select the operation here, so the only register field is bits 7-4 (rm), and R0
        // is the implied other operand.
        switch ((op >> 8) & 15) {
        case 0x0: P("MOV.B   R0,@($%02X,%s)", d4, rm); return 0;
        case 0x1: P("MOV.W   R0,@($%02X,%s)", d4 * 2, rm); return 0;
        case 0x4: P("MOV.B   @($%02X,%s),R0", d4, rm); return 0;
        case 0x5: P("MOV.W   @($%02X,%s),R0", d4 * 2, rm); return 0;
        case 0x8: P("CMP/EQ  #$%02X,R0", d8); return 0;
        case 0x9: P("BT      $%08x", bcc); return 0;
        case 0xB: P("BF      $%08x", bcc); return 0;
        case 0xD: P("BTS     $%08x", bcc); return 0;
        case 0xF: P("BFS     $%08x", bcc); return 0;
        }
        P("invalid $%04X", op);
        return 0;
    // A word load does not align its base: at 0x1002 with d8 = 3 the address is 0x1006 + 6 =
    // 0x100C.
    case 0x9: P("MOV.W   @($%02X,PC),%s  ; @$%08x", d8 * 2, rn, address + 4 + d8 * 2); return 0;
    case 0xA: P("BRA     $%08x", bra); return 0;
    case 0xB: P("BSR     $%08x", bra); return 0;
    case 0xC:
        // Displacements are shown in bytes, already scaled by the operand size; a long reaches
        // 0xFF * 4 = 0x3FC, hence the wider field.
        switch ((op >> 8) & 15) {
        case 0x0: P("MOV.B   R0,@($%02X,GBR)", d8); return 0;
        case 0x1: P("MOV.W   R0,@($%04X,GBR)", d8 * 2); return 0;
        case 0x2: P("MOV.L   R0,@($%04X,GBR)", d8 * 4); return 0;
        case 0x3: P("TRAPA   #$%02X", d8); return 0;
        case 0x4: P("MOV.B   @($%02X,GBR),R0", d8); return 0;
        case 0x5: P("MOV.W   @($%04X,GBR),R0", d8 * 2); return 0;
        case 0x6: P("MOV.L   @($%04X,GBR),R0", d8 * 4); return 0;
        case 0x7: P("MOVA    @($%04X,PC),R0  ; @$%08x", d8 * 4, pc_long); return 0;
        case 0x8: P("TST     #$%02X,R0", d8); return 0;
        case 0x9: P("AND     #$%02X,R0", d8); return 0;
        case 0xA: P("XOR     #$%02X,R0", d8); return 0;
        case 0xB: P("OR      #$%02X,R0", d8); return 0;
        case 0xC: P("TST.B   #$%02X,@(R0,GBR)", d8); return 0;
        case 0xD: P("AND.B   #$%02X,@(R0,GBR)", d8); return 0;
        case 0xE: P("XOR.B   #$%02X,@(R0,GBR)", d8); return 0;
        default: P("OR.B    #$%02X,@(R0,GBR)", d8); return 0;
        }
    case 0xD: P("MOV.L   @($%02X,PC),%s  ; @$%08x", d8 * 4, rn, pc_long); return 0;
    // The immediate is printed as its raw byte, without sign extension: 0xE0FF shows #$FF.
    case 0xE: P("MOV     #$%02X,%s", d8, rn); return 0;
    default: P("unknown $%04X", op); return 0;
    }
#undef P
}

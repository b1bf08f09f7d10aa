| 68000 benchmark program: a loop mixing moves, arithmetic, logic, shifts,
| branches, subroutine calls and memory accesses, as game code does.
| ROM at 0x000000, work RAM at 0xFF0000. bench_68000_program.h holds its words; after a change:
|   m68k-linux-gnu-as -m68000 --register-prefix-optional -o loop.o bench_68000_loop.s
|   m68k-linux-gnu-ld -Ttext=0 -e _start -o loop.elf loop.o
|   m68k-linux-gnu-objcopy -O binary loop.elf loop.bin
| and paste the big-endian words of loop.bin into bench_68000_program.
        .text
        .globl  _start
_start:
        .long   0x00FFFF00              | initial supervisor stack pointer
        .long   start                   | initial pc
        .rept   62
        .long   trap_any                | every other vector
        .endr

trap_any:
        addq.l  #1,d7
        rte

start:
        move.w  #0x2700,sr
        moveq   #0,d7                   | frames of work done
        moveq   #1,d1
        moveq   #0,d2
        move.l  #0x12345678,d3
        moveq   #0,d4
outer:
        lea     0xFF0000,a0
        move.w  #255,d6
inner:
        move.w  d6,d5
        and.w   #31,d5
        add.w   d5,d5
        move.w  table(pc,d5.w),d0
        add.w   d0,d1
        eor.w   d1,d2
        move.l  d2,(a0)+
        lsl.l   #3,d3
        add.l   d1,d3
        cmp.w   #0x4000,d0
        bcs.s   1f
        sub.w   #0x1234,d1
1:      and.w   #0x7FFF,d1
        swap    d3
        move.w  d3,(a0)+
        move.w  -6(a0),d4
        btst    #3,d4
        beq.s   2f
        bsr.s   mix
2:      tst.b   d0
        bmi.s   3f
        not.w   d2
3:      dbra    d6,inner
        mulu.w  d1,d4
        divu.w  #77,d4
        addq.l  #1,d7
        bra.s   outer

mix:
        movem.l d0-d2,-(a7)
        ror.w   #4,d2
        or.w    d2,d1
        asr.w   #1,d1
        movem.l (a7)+,d0-d2
        addx.w  d0,d4
        rts

table:
        .word   0x0001,0x4321,0x8000,0x7FFF,0x1234,0xFEDC,0x0F0F,0xF0F0
        .word   0x5555,0xAAAA,0x0102,0x0408,0x1020,0x4080,0xC3C3,0x3C3C
        .word   0x0000,0xFFFF,0x6789,0x9876,0x0ACE,0xBDF0,0x1357,0x2468
        .word   0x7531,0x8642,0x4444,0x2222,0x1111,0x8888,0x0010,0x0100

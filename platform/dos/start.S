// Start-up and end of OCTA.COM.
//
// DOS loads a .COM at offset 0x100 of one segment, right after the program
// segment prefix, with CS = DS = ES = SS on that segment and SP at the top
// of it; .bss is not in the file. The compiled code is 32-bit code under
// 16-bit defaults: calls push 32-bit return addresses and address with the
// full 32-bit registers, so the upper half of ESP must be zero, and main is
// reached with calll and never returned from with a 16-bit ret.

    .code16
    .section .text.start, "ax", @progbits
    .globl _start
_start:
    cld                         // the compiler's string instructions count upward

    // The memory DOS gave us ends at the paragraph in PSP:0002. With a whole
    // segment's worth, SP stays at FFFEh; with less, DOS may still start SP
    // there, beyond our block (in the video window, say), so the stack
    // starts at the block's end instead, and with less than .bss plus 8 KiB
    // of stack there is not enough to run at all.
    movw 2, %ax
    movw %cs, %dx
    subw %dx, %ax               // paragraphs from CS to the block's end
    cmpw $0x1000, %ax
    jae .LwholeSegment
    shlw $4, %ax
    subw $2, %ax
    movw %ax, %sp
    cmpw $__needed_bytes, %ax
    jb .LnoMemory
.LwholeSegment:
    movzwl %sp, %esp            // clear the upper half of ESP

    // Zero .bss.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    // FS stays on the video window for the whole run.
    movw $0xA000, %ax
    movw %ax, %fs

    // The attribute under the cursor, before anything changes the screen:
    // INT 10h function 0Fh gives the active page in BH, function 08h reads
    // character and attribute there (AH = attribute).
    // In a graphics mode there is no attribute to read (the BIOS answers 0,
    // black on black): light grey on black, 07h, stays.
    movb $0x0F, %ah
    int $0x10
    andb $0x7F, %al             // bit 7: the mode was set without clearing
    cmpb $0x07, %al
    je 1f
    cmpb $0x03, %al
    ja 2f
1:  movb $0x08, %ah
    int $0x10
    movb %ah, dosStartAttribute
2:

    // Ctrl-Break: the BIOS calls INT 1Bh from its keyboard interrupt. Ours
    // only notes it, for the key test to act on (keyPending in
    // hardware.h); DOS's own handler is not called, so no DOS sees a break
    // of ours. The vector is changed in the table at 0000:0000 with
    // interrupts off, and put back the same way on every way out; DOS is
    // not asked, so no DOS call is made before the frame loop.
    xorw %ax, %ax
    movw %ax, %gs
    cli
    movl %gs:0x1B * 4, %eax
    movl %eax, dosPreviousBreakVector
    movw $breakInterrupt, %gs:0x1B * 4
    movw %cs, %gs:0x1B * 4 + 2
    sti

    // Constructors of global objects, if the system has any.
    movw $__init_array_start, %si
1:  cmpw $__init_array_end, %si
    jae 2f
    pushw %si
    calll *(%si)
    popw %si
    addw $4, %si
    jmp 1b
2:
    calll main

    // The end, with main's result (or, called, the status in AL) as the
    // exit status: INT 1Bh put back, then INT 21h function 4Ch.
    .globl dosExit
dosExit:
    pushw %ax
    call restoreBreakVector
    popw %ax
    movb $0x4C, %ah
    int $0x21

// Too little memory: one line, and status 8, DOS's own code for it.
.LnoMemory:
    movb $0x09, %ah
    movw $noMemoryMessage, %dx
    int $0x21
    movw $0x4C08, %ax
    int $0x21
noMemoryMessage:
    .ascii "Not enough memory for this demo.\r\n$"

// The BIOS's Ctrl-Break interrupt while the program runs: the request is
// noted and nothing else done (the BIOS has already put its empty keystroke
// into the buffer, or does so straight after).
breakInterrupt:
    movb $1, %cs:dosBreakRequested
    iret

// INT 1Bh as the program found it. Uses EAX and GS.
restoreBreakVector:
    xorw %ax, %ax
    movw %ax, %gs
    movl dosPreviousBreakVector, %eax
    cli
    movl %eax, %gs:0x1B * 4
    sti
    ret

// The rest of a key test that found a keystroke waiting or a Ctrl-Break
// noted (keyPending in hardware.h). The BIOS keyboard buffer in its data
// area (head at 001Ah, tail at 001Ch, the first slot and the end of the
// last at 0080h and 0082h) is read from head to tail and written back over
// itself without the break keystrokes: Ctrl-C (character 03h, however
// typed) and the empty keystroke 0000h that the BIOS stores for
// Ctrl-Break. That is done, and the flag read, with interrupts off, so
// that no keystroke comes in half way. Then a break (the keystroke that
// was at the head one, or a Ctrl-Break noted) ends the program; otherwise
// it returns, the key that ended the loop still at the head for whatever
// runs next. Keeps BX, SI, DI, BP and the segment registers, as a compiled
// function does.
    .globl dosTakeBreakKeys
dosTakeBreakKeys:
    pushw %si
    pushw %di
    pushw %ds
    pushw %es
    cli
    movb dosBreakRequested, %cl
    pushw $0x40
    popw %ds
    pushw $0x40
    popw %es
    movw 0x1A, %si              // read from the head on
    movw (%si), %dx             // the keystroke there (none: the flag decides)
    movw %si, %di               // and written back from there
1:  cmpw 0x1C, %si
    je 3f
    lodsw
    cmpw 0x82, %si              // past the last slot: the first
    jb 2f
    movw 0x80, %si
2:  testw %ax, %ax
    jz 1b
    cmpb $0x03, %al
    je 1b
    stosw
    cmpw 0x82, %di
    jb 1b
    movw 0x80, %di
    jmp 1b
3:  movw %di, 0x1C              // the new tail
    sti
    popw %es
    popw %ds
    popw %di
    popw %si
    testb %cl, %cl
    jnz dosBreakExit
    testw %dx, %dx
    jz dosBreakExit
    cmpb $0x03, %dl
    je dosBreakExit
    retl

// The end after a Ctrl-C or Ctrl-Break in the frame loop, its keystrokes
// out of the buffer: INT 1Bh put back, 80x25 text mode, and status 130
// (128 + 2, the status a shell gives a program that SIGINT ended, the same
// as the native build).
dosBreakExit:
    call restoreBreakVector
    movw $0x0003, %ax           // INT 10h function 00h, mode 03h
    int $0x10
    movw $0x4C00 + 130, %ax
    int $0x21

    .section .bss
    .globl dosBreakRequested
dosBreakRequested:
    .byte 0
    .balign 4
    .globl dosPreviousBreakVector
dosPreviousBreakVector:
    .long 0

    .section .note.GNU-stack, "", @progbits

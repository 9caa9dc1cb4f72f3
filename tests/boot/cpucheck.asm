; CPUCHECK.COM: the boot loader's check of the processor (platform/boot/
; processor.inc, the same source the loader includes) run under DOS on
; whatever processor the emulator plays, twice: with interrupts on and the
; direction flag clear, and with interrupts off and the direction flag set.
; It writes one word at the cursor: "older" when the check found a
; processor older than the 386, "386" when it found a 386 or later, and
; "FAULT" instead if the two answers differ or a check changed IF or DF.
; Then it halts with interrupts on, as the loader does, so that the word
; stays the last thing on the screen (tests/boot/check-processor).
;
; Built with nasm -f bin -I platform/boot/; 8086 instructions only.

        cpu 8086
        bits 16
        org 0x100

KEPT    equ 0x0600                  ; IF and DF

start:
        sti
        cld
        call olderThan386
        sbb al, al                  ; FFh when older
        mov [first], al
        pushf
        pop ax
        and ax, KEPT
        cmp ax, 0x0200
        jne .fault
        cli
        std
        call olderThan386
        pushf
        pop bx
        sti
        cld
        sbb al, al
        cmp al, [first]
        jne .fault
        and bx, KEPT
        cmp bx, 0x0400
        jne .fault
        mov dx, newText
        cmp byte [first], 0
        je .write
        mov dx, olderText
        jmp .write
.fault:
        sti
        cld
        mov dx, faultText
.write:
        mov ah, 0x09
        int 0x21
.halt:
        hlt
        jmp .halt

%include "processor.inc"

first           db 0
olderText       db "older$"
newText         db "386$"
faultText       db "FAULT$"

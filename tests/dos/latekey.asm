; LATEKEY.COM: a resident helper that types one keystroke into the BIOS
; keyboard buffer while a program runs, as a user would press a key some
; time after starting it.
;
;   LATEKEY ticks key         (decimal: timer ticks of 55 ms, and the
;                              keystroke, scan code * 256 + character)
;
; It hooks the timer interrupt (INT 08h) and counts the ticks that find
; the video mode (BIOS data 0040:0049) at 13h, so only time spent in the
; program's graphics counts: a program that leaves graphics too early never
; gets the key, and one that ignores it keeps running. After `ticks` such
; ticks it puts the keystroke at the tail of the BIOS buffer, once.
;
; The keystroke 0 is Ctrl-Break, raised the way the BIOS's keyboard
; interrupt raises it: the break bit of the BIOS data (0040:0071, bit 7)
; set, the buffer emptied, the empty keystroke 0000h stored, and INT 1Bh
; called, the vector that a program or DOS takes Ctrl-Break from.
;
; Built with nasm -f bin; 386 instructions at most.

%include "resident.inc"          ; what the resident helpers share (tools/dos)

        HELPER_START

BIOS_DATA       equ 0x40
VIDEO_MODE      equ 0x49
BUFFER_HEAD     equ 0x1A
BUFFER_TAIL     equ 0x1C
BUFFER_START    equ 0x80
BUFFER_END      equ 0x82
BREAK_FLAG      equ 0x71

previousInt08   dd 0
arguments:
ticksLeft       dw 0
key             dw 0
typed           db 0

int08:
        pushf                       ; the BIOS handler first (it ends the interrupt)
        call far [cs:previousInt08]
        cmp byte [cs:typed], 0
        jne .done
        push ds
        push ax
        push bx
        mov ax, BIOS_DATA
        mov ds, ax
        cmp byte [VIDEO_MODE], 0x13
        jne .restore
        dec word [cs:ticksLeft]
        jnz .restore
        mov byte [cs:typed], 1
        cmp word [cs:key], 0
        jne .store
        or byte [BREAK_FLAG], 0x80  ; Ctrl-Break: flagged, the buffer emptied
        mov bx, [BUFFER_HEAD]
        mov [BUFFER_TAIL], bx
.store:
        ; The keystroke into the slot at the tail; the tail moves on,
        ; wrapping at the end of the buffer, unless the buffer is full.
        mov bx, [BUFFER_TAIL]
        mov ax, [cs:key]
        mov [bx], ax
        add bx, 2
        cmp bx, [BUFFER_END]
        jb .stored
        mov bx, [BUFFER_START]
.stored:
        cmp bx, [BUFFER_HEAD]
        je .restore
        mov [BUFFER_TAIL], bx
        cmp word [cs:key], 0
        jne .restore
        int 0x1B
.restore:
        pop bx
        pop ax
        pop ds
.done:
        iret

residentEnd:

install:
        READ_DECIMALS arguments, 2, .bad
        cmp bx, 2
        jne .bad
        cmp word [ticksLeft], 0
        je .bad
        HOOK_VECTOR 0x08, previousInt08, int08
        STAY_RESIDENT residentEnd
.bad:
        mov ax, 0x4C01
        int 0x21

; LATEKEY.COM: a resident helper that types keystrokes into the BIOS
; keyboard buffer while a program runs, as a user would press keys some
; time after starting it.
;
;   LATEKEY ticks key [key...]  (decimal: timer ticks of 55 ms, and up to
;                                four keystrokes, scan code * 256 +
;                                character)
;
; It hooks the timer interrupt (INT 08h) and counts the ticks that find
; the video mode (BIOS data 0040:0049) at 13h, so only time spent in the
; program's graphics counts: a program that leaves graphics too early never
; gets the keys, and one that ignores them keeps running. After `ticks`
; such ticks it puts the keystrokes at the tail of the BIOS buffer, once,
; all in that one interrupt, so that they come within one pass of the
; program.
;
; The keystroke 0 is Ctrl-Break, raised the way the BIOS's keyboard
; interrupt raises it: the break bit of the BIOS data (0040:0071, bit 7)
; set, the buffer emptied, the empty keystroke 0000h stored, and INT 1Bh
; called, the vector that a program or DOS takes Ctrl-Break from. The
; keystroke 65535 is INT 1Bh alone: the break bit set and INT 1Bh called,
; with nothing stored and the buffer as it was, so that a program sees the
; break only through INT 1Bh.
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
MAX_KEYS        equ 4
BREAK_ALONE     equ 65535           ; INT 1Bh alone, nothing stored

previousInt08   dd 0
arguments:
ticksLeft       dw 0
keys            times MAX_KEYS dw 0
keyCount        dw 0                ; keystrokes given
typed           db 0

int08:
        pushf                       ; the BIOS handler first (it ends the interrupt)
        call far [cs:previousInt08]
        cmp byte [cs:typed], 0
        jne .done
        push ds
        push ax
        push bx
        push si
        mov ax, BIOS_DATA
        mov ds, ax
        cmp byte [VIDEO_MODE], 0x13
        jne .restore
        dec word [cs:ticksLeft]
        jnz .restore
        mov byte [cs:typed], 1
        mov si, keys
.next:
        mov ax, [cs:si]
        cmp ax, BREAK_ALONE
        je .breakAlone
        test ax, ax
        jnz .store
        or byte [BREAK_FLAG], 0x80  ; Ctrl-Break: flagged, the buffer emptied
        mov bx, [BUFFER_HEAD]
        mov [BUFFER_TAIL], bx
.store:
        ; The keystroke into the slot at the tail; the tail moves on,
        ; wrapping at the end of the buffer, unless the buffer is full.
        mov bx, [BUFFER_TAIL]
        mov [bx], ax
        add bx, 2
        cmp bx, [BUFFER_END]
        jb .stored
        mov bx, [BUFFER_START]
.stored:
        cmp bx, [BUFFER_HEAD]
        je .typedOne
        mov [BUFFER_TAIL], bx
        test ax, ax
        jnz .typedOne
        int 0x1B
        jmp .typedOne
.breakAlone:
        or byte [BREAK_FLAG], 0x80
        int 0x1B
.typedOne:
        add si, 2
        mov ax, si
        sub ax, keys
        shr ax, 1
        cmp ax, [cs:keyCount]
        jb .next
.restore:
        pop si
        pop bx
        pop ax
        pop ds
.done:
        iret

residentEnd:

install:
        READ_DECIMALS arguments, MAX_KEYS + 1, .bad
        dec bx                      ; the keystrokes, after the ticks
        jz .bad
        mov [keyCount], bx
        cmp word [ticksLeft], 0
        je .bad
        HOOK_VECTOR 0x08, previousInt08, int08
        STAY_RESIDENT residentEnd
.bad:
        mov ax, 0x4C01
        int 0x21

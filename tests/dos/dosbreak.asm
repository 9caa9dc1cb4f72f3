; DOSBREAK.COM: a resident helper that gives DOSBox's DOS the Ctrl-C check
; MS-DOS makes in INT 21h function 0Bh (key waiting?). MS-DOS looks at the
; keystroke that waits; if it is Ctrl-C (character 03h), or the empty key
; the BIOS stores for Ctrl-Break, it takes it out of the buffer and calls
; INT 23h, the program's break handler, instead of answering. DOSBox 0.74
; answers function 0Bh without that check, so OCTA.COM's handler would never
; run there. This helper hooks INT 21h, makes the check on function 0Bh, and
; removes its hook before calling INT 23h, so it acts once and leaves the
; vector as it found it. Everything else goes straight on to DOS.
;
; Built with nasm -f bin; 386 instructions at most, like the program under
; test.

        cpu 386
        bits 16
        org 0x100

%include "resident.inc"          ; what the resident helpers share (tests/dos)

start:
        jmp install

previousInt21:
        dd 0

int21:
        cmp ah, 0x0B
        jne .chain
        push ax
        mov ah, 0x01            ; INT 16h function 01h: peek at the next key
        int 0x16
        jz .noBreak             ; ZF: nothing waits
        cmp al, 0x03            ; Ctrl-C
        je .break
        test ax, ax             ; Ctrl-Break
        jz .break
.noBreak:
        pop ax
.chain:
        jmp far [cs:previousInt21]

.break:
        mov ah, 0x00            ; INT 16h function 00h: take the key out
        int 0x16
        ; Put INT 21h back (function 25h, called on the previous handler
        ; directly since the vector still points here).
        push ds
        push dx
        UNHOOK_INT21 previousInt21
        pop dx
        pop ds
        pop ax
        int 0x23                ; the program's break handler
        ; It returned: the program goes on, and gets its answer from DOS.
        jmp far [cs:previousInt21]

residentEnd:

install:
        HOOK_VECTOR 0x21, previousInt21, int21
        ; Stay resident: the program segment prefix and everything up to
        ; residentEnd.
        STAY_RESIDENT residentEnd

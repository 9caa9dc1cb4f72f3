; DOSBREAK.COM: a resident helper that gives DOSBox's DOS the break checks
; MS-DOS makes, so that a program can be tried by MS-DOS's rules.
;
; MS-DOS takes Ctrl-Break from INT 1Bh, which the BIOS calls from its
; keyboard interrupt: its handler notes the break, and DOS reports it at
; its next check as if Ctrl-C had been typed. It checks in the console
; functions (01h to 0Ch, 0Bh among them) whatever BREAK says, and with
; BREAK ON in every other function too; a check looks at the keystroke
; that waits and takes it out if it is Ctrl-C (character 03h) or the empty
; keystroke the BIOS stores for Ctrl-Break. A break found, or noted, calls
; INT 23h, the program's break handler or the one it inherited, before the
; function is carried out. DOSBox 0.74 makes none of these checks.
;
; This helper hooks INT 1Bh and INT 21h and does all of that, as with BREAK
; ON, for the next program that runs after it: the calls of the program
; that loaded it (the shell) and its own are passed on unchecked, and so is
; everything after that program's function 4Ch (itself checked first), so
; that whatever the program left in the keyboard buffer is still there for
; the checks that follow it. Its vectors stay in place.
;
; Built with nasm -f bin; 386 instructions at most, like the program under
; test.

%include "resident.inc"          ; what the resident helpers share (tools/dos)

        HELPER_START

previousInt21   dd 0
previousInt1B   dd 0
shell           dw 0                ; the program segment prefix of the shell
noted           db 0                ; a Ctrl-Break came through INT 1Bh
done            db 0                ; the program has ended: check no more

int1B:
        cmp byte [cs:done], 0
        jne .chain
        mov byte [cs:noted], 1
        iret
.chain:
        jmp far [cs:previousInt1B]

int21:
        cmp byte [cs:done], 0
        jne .chain
        push ax
        push bx
        mov ah, 0x62            ; whose call: the current program segment prefix
        pushf
        call far [cs:previousInt21]
        cmp bx, [cs:shell]
        je .notChecked
        mov ax, cs
        cmp bx, ax              ; our own
        je .notChecked
        pop bx
        pop ax
        cmp ah, 0x4C
        jne .check
        mov byte [cs:done], 1
.check:
        push ax
        cmp byte [cs:noted], 0
        jne .takeKey
        mov ah, 0x01            ; INT 16h function 01h: peek at the next key
        int 0x16
        jz .noBreak             ; ZF: nothing waits
        cmp al, 0x03            ; Ctrl-C
        je .takeKey
        test ax, ax             ; Ctrl-Break
        jnz .noBreak
.takeKey:
        mov byte [cs:noted], 0
        mov ah, 0x01
        int 0x16
        jz .break
        cmp al, 0x03
        je .take
        test ax, ax
        jnz .break
.take:
        mov ah, 0x00            ; INT 16h function 00h: take the key out
        int 0x16
.break:
        pop ax
        int 0x23                ; the break handler
        ; It returned: the function is carried out.
        jmp far [cs:previousInt21]
.notChecked:
        pop bx
.noBreak:
        pop ax
.chain:
        jmp far [cs:previousInt21]

residentEnd:

install:
        mov ax, [0x16]          ; the parent's program segment prefix
        mov [shell], ax
        HOOK_VECTOR 0x1B, previousInt1B, int1B
        HOOK_VECTOR 0x21, previousInt21, int21
        ; Stay resident: the program segment prefix and everything up to
        ; residentEnd.
        STAY_RESIDENT residentEnd

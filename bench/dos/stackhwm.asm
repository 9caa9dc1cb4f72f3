; STACKHWM.COM: a resident helper that finds how deep the stack of the
; measuring build of OCTA.COM (OCTASTK.COM) went.
;
;   STACKHWM start        (start: hexadecimal offset where the fill begins)
;
; The measuring build fills its segment with the byte A5h from the end of
; its .bss (the offset given here) up to just below its stack pointer,
; before main runs (bench/dos/stackfill.cpp). The stack grows down from
; FFFEh towards the fill; whatever the program, or an interrupt taken while
; it ran, pushed there overwrote the pattern.
;
; This helper hooks INT 21h. When the program ends (function 4Ch) it scans
; the caller's segment upward from `start` for the first byte that is no
; longer A5h, the deepest one the stack reached, and writes STACK.TXT, one
; line:
;   depth lowest
; (decimal: bytes between that byte and FFFEh, where DOS starts the stack
; of a .COM, and the byte's offset). It then puts back the INT 21h vector it
; found and passes the call on to DOS. Every other call goes straight on.
; Only the few bytes this helper itself pushes lie on the program's stack
; at that point, and main has returned, so they are far above the mark.
;
; Built with nasm -f bin; 386 instructions at most.

%include "resident.inc"          ; what the resident helpers share (tools/dos)

        HELPER_START

PATTERN         equ 0xA5
STACK_TOP       equ 0xFFFE

previousInt21   dd 0
fillStart       dw 0
fileName        db "STACK.TXT", 0
line            times 16 db 0

int21:
        cmp ah, 0x4C
        je .exit
        jmp far [cs:previousInt21]
.exit:
        pusha
        push ds
        push es
        mov bp, sp
        mov es, [bp + 22]           ; the caller's CS: above ES, DS, the 8 words of PUSHA and IP
        cld
        mov di, [cs:fillStart]
        mov cx, STACK_TOP
        sub cx, di
        mov al, PATTERN
        repe scasb
        dec di                      ; the first byte that differs
        mov bx, di                  ; its offset

        push cs
        pop ds
        push cs
        pop es
        mov ax, STACK_TOP
        sub ax, bx                  ; the depth
        WRITE_NUMBERS_FILE fileName, line   ; "depth lowest"
        UNHOOK_INT21 previousInt21
        pop es
        pop ds
        popa
        jmp far [cs:previousInt21]

; decimal: writes AX in decimal at ES:DI, DI moved past it.
        DECIMAL_ROUTINE

residentEnd:

; Reads the hexadecimal start offset from the command tail, hooks INT 21h
; and stays resident. Ends with status 1 and no hook on anything else.
install:
        mov si, 0x81
        xor bx, bx
        xor cx, cx                  ; digits read
.skip:
        lodsb
        cmp al, ' '
        je .skip
.digit:
        cmp al, 13
        je .parsed
        cmp al, ' '
        je .parsed
        or al, 0x20                 ; lower case letters
        sub al, '0'
        cmp al, 9
        jbe .add
        sub al, 'a' - '0' - 10
        cmp al, 10
        jb .bad
        cmp al, 15
        ja .bad
.add:
        shl bx, 4
        movzx ax, al
        or bx, ax
        inc cx
        lodsb
        jmp .digit
.parsed:
        test cx, cx
        jz .bad
        cmp cx, 4
        ja .bad
        mov [fillStart], bx
        HOOK_VECTOR 0x21, previousInt21, int21
        STAY_RESIDENT residentEnd
.bad:
        mov ax, 0x4C01
        int 0x21

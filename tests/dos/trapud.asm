; TRAPUD.COM: a resident helper that turns an invalid opcode into a clear
; failure. A processor raises interrupt 6 for an instruction it does not
; have; DOSBox's own handler returns to the same instruction, so a program
; using, say, a 486 instruction on the emulated 386 would hang until the
; test's timeout. This handler writes the faulting CS:IP as
; "INVALID OPCODE AT ssss:oooo" into INVALID.TXT and ends the program with
; status 6. The batch file loads it before the program under test; the
; vector stays hooked until DOSBox exits.
;
; Built with nasm -f bin; 386 instructions at most.

        cpu 386
        bits 16
        org 0x100

start:
        jmp install

message         db "INVALID OPCODE AT "
faultSegment    db "0000:"
faultOffset     db "0000", 13, 10
MESSAGE_BYTES   equ $ - message
fileName        db "INVALID.TXT", 0

; Four hex digits of AX at DS:DI.
hex4:
        mov cx, 4
.digit:
        rol ax, 4
        mov bl, al
        and bl, 0x0F
        add bl, '0'
        cmp bl, '9'
        jbe .store
        add bl, 'A' - '0' - 10
.store:
        mov [di], bl
        inc di
        loop .digit
        ret

int06:
        mov bp, sp
        push cs
        pop ds
        mov ax, [bp + 2]            ; CS of the faulting instruction
        mov di, faultSegment
        call hex4
        mov ax, [bp]                ; its IP
        mov di, faultOffset
        call hex4
        mov ah, 0x3C                ; create INVALID.TXT
        xor cx, cx
        mov dx, fileName
        int 0x21
        jc .end
        mov bx, ax
        mov ah, 0x40
        mov cx, MESSAGE_BYTES
        mov dx, message
        int 0x21
        mov ah, 0x3E
        int 0x21
.end:
        mov ax, 0x4C06
        int 0x21

residentEnd:

install:
        mov ax, 0x2506              ; INT 06h to DS:DX
        mov dx, int06
        int 0x21
        mov dx, (residentEnd - start + 0x100 + 15) / 16
        mov ax, 0x3100
        int 0x21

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

%include "resident.inc"          ; what the resident helpers share (tools/dos)

        HELPER_START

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
        WRITE_FILE fileName, message, MESSAGE_BYTES    ; INVALID.TXT
        mov ax, 0x4C06
        int 0x21

residentEnd:

install:
        SET_VECTOR 0x06, int06
        STAY_RESIDENT residentEnd

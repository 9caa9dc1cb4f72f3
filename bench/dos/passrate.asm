; PASSRATE.COM: a resident helper that measures how many passes of its
; frame loop OCTA.COM makes per second.
;
;   PASSRATE [warm-up ticks [measured ticks]]      (decimal; 18 and 91 if
;                                                   left out, 1 s and 5 s)
;
; It hooks INT 21h and counts the program's function 0Bh calls (key
; waiting?): the frame loop makes one at the end of every pass. Time is the
; BIOS tick count at 0040:006C, 1193182 / 65536 (about 18.2) ticks a second.
; The first call starts the warm-up; the first call once it is over starts
; the count; the first call at least the measured number of ticks later
; ends it. The calls in between, that last one included, are the passes
; made in that time. It then writes PASSES.TXT, one line:
;   passes ticks
; (both decimal: the passes counted and the ticks they took), puts back the
; INT 21h vector it found and answers that call itself with "key waiting"
; (AL = FFh), so the program leaves its loop through its normal exit with
; nothing in the keyboard buffer. Every other call goes straight on to DOS.
;
; Built with nasm -f bin; 386 instructions at most.

        cpu 386
        bits 16
        org 0x100

%include "resident.inc"          ; what the resident helpers share (tests/dos)

BIOS_DATA       equ 0x40
TICK_COUNT      equ 0x6C            ; dword, ticks since midnight

start:
        jmp install

previousInt21   dd 0
warmupTicks     dw 18
measuredTicks   dw 91
state           dw 0                ; 0 not started, 1 warming up, 2 counting
mark            dw 0                ; tick at which the warm-up ends / the count began
passes          dw 0
fileName        db "PASSES.TXT", 0
line            times 16 db 0

int21:
        cmp ah, 0x0B
        je .keyTest
.chain:
        jmp far [cs:previousInt21]
.keyTest:
        push ax
        push bx
        push ds
        mov ax, BIOS_DATA
        mov ds, ax
        mov ax, [TICK_COUNT]        ; the low word: runs are far shorter than an hour
        mov bx, [cs:state]
        cmp bx, 1
        jb .first
        je .warming
        ; Counting.
        inc word [cs:passes]
        sub ax, [cs:mark]
        cmp ax, [cs:measuredTicks]
        jb .pass
        pop ds
        pop bx
        pop ax
        jmp finish
.first:
        add ax, [cs:warmupTicks]
        mov [cs:mark], ax
        mov word [cs:state], 1
        jmp .pass
.warming:
        mov bx, ax
        sub bx, [cs:mark]
        js .pass                    ; not yet
        mov [cs:mark], ax
        mov word [cs:passes], 0
        mov word [cs:state], 2
.pass:
        pop ds
        pop bx
        pop ax
        jmp far [cs:previousInt21]

; The count is over: write the file, unhook, answer "key waiting".
finish:
        push bx
        push cx
        push dx
        push di
        push ds
        push es
        push ax
        push cs
        pop ds
        push cs
        pop es
        mov bx, BIOS_DATA
        mov es, bx
        mov bx, [es:TICK_COUNT]
        sub bx, [mark]              ; ticks taken
        push cs
        pop es
        mov ax, [passes]
        WRITE_NUMBERS_FILE fileName, line   ; "passes ticks"
        UNHOOK_INT21 previousInt21
        pop ax
        pop es
        pop ds
        pop di
        pop dx
        pop cx
        pop bx
        mov al, 0xFF                ; a key is waiting
        iret

; decimal: writes AX in decimal at ES:DI, DI moved past it.
        DECIMAL_ROUTINE

residentEnd:

; Reads up to two numbers from the command tail, hooks INT 21h and stays
; resident. Ends with status 1 and no hook on anything else in the tail.
install:
        READ_DECIMALS warmupTicks, 2, .bad  ; into warmupTicks, measuredTicks
        cmp word [measuredTicks], 0
        je .bad
        HOOK_VECTOR 0x21, previousInt21, int21
        STAY_RESIDENT residentEnd
.bad:
        mov ax, 0x4C01
        int 0x21

; PASSRATE.COM: a resident helper that measures how many passes of its
; frame loop OCTA.COM makes per second, and whether any pass was missed.
;
;   PASSRATE [warm-up ticks [measured ticks]]      (decimal; 18 and 91 if
;                                                   left out, 1 s and 5 s)
;
; It hooks INT 16h and counts the program's keystroke checks (functions 01h
; and 11h, key waiting?): the frame loop makes one at the end of every pass. Time is the
; BIOS tick count at 0040:006C, 1193182 / 65536 (about 18.2) ticks a second.
; The first call starts the warm-up; the first call once it is over starts
; the count; the first call at least the measured number of ticks later
; ends it. The calls in between, that last one included, are the passes
; made in that time.
;
; Each call is also timed to one clock of the 8254 (1/1193182 s): the tick
; count and channel 0's counter together. Channel 0 is set to mode 2 with
; the full count, which keeps the tick's rate and makes the counter fall by
; one every clock (mode 3, as the BIOS sets it, counts by twos); mode 3 is
; put back at the end. Within the count, the longest time from one call to
; the next is kept: a pass that misses its retrace makes it about two
; frames (34,048 clocks at 70.086 Hz) instead of one (17,024).
;
; It then writes PASSES.TXT, one line:
;   passes ticks longest
; (decimal: the passes counted, the ticks they took, and the longest time
; between two passes in clocks, 65535 for anything longer), puts back the
; INT 16h vector it found and answers that call itself with "key waiting"
; (ZF clear, AX = the A key), so the program leaves its loop through its
; normal exit with nothing in the keyboard buffer. Every other call goes
; straight on to the BIOS.
;
; Built with nasm -f bin; 386 instructions at most.

%include "resident.inc"          ; what the resident helpers share (tools/dos)

        HELPER_START

BIOS_DATA       equ 0x40
TICK_COUNT      equ 0x6C            ; dword, ticks since midnight
PIT_CHANNEL0    equ 0x40
PIT_CONTROL     equ 0x43
PIT_LATCH0      equ 0x00            ; channel 0, counter latch
PIT_MODE2       equ 0x34            ; channel 0, low then high byte, rate generator
PIT_MODE3       equ 0x36            ; channel 0, low then high byte, square wave
FINAL_KEY       equ 0x1E61          ; the A key, the answer to the last check

previousInt16   dd 0
warmupTicks     dw 18
measuredTicks   dw 91
state           dw 0                ; 0 not started, 1 warming up, 2 counting
mark            dw 0                ; tick at which the warm-up ends / the count began
passes          dw 0
lastCall        dd 0                ; clock of the call before, while counting
longest         dw 0                ; longest time between two calls, in clocks
fileName        db "PASSES.TXT", 0
line            times 24 db 0

int16:
        KEY_TESTS_ELSE_CHAIN previousInt16
        push eax
        push ebx
        push ds
        call clock                  ; EAX = now, in clocks
        mov bx, BIOS_DATA
        mov ds, bx
        mov bx, [cs:state]
        cmp bx, 1
        jb .first
        je .warming
        ; Counting.
        inc word [cs:passes]
        mov ebx, eax
        sub ebx, [cs:lastCall]      ; since the call before
        mov [cs:lastCall], eax
        cmp ebx, 0xFFFF
        jbe .fits
        mov bx, 0xFFFF
.fits:
        cmp bx, [cs:longest]
        jbe .notLonger
        mov [cs:longest], bx
.notLonger:
        mov ax, [TICK_COUNT]        ; the low word: runs are far shorter than an hour
        sub ax, [cs:mark]
        cmp ax, [cs:measuredTicks]
        jb .pass
        pop ds
        pop ebx
        pop eax
        jmp finish
.first:
        mov ax, [TICK_COUNT]
        add ax, [cs:warmupTicks]
        mov [cs:mark], ax
        mov word [cs:state], 1
        jmp .pass
.warming:
        mov [cs:lastCall], eax
        mov ax, [TICK_COUNT]
        mov bx, ax
        sub bx, [cs:mark]
        js .pass                    ; not yet
        mov [cs:mark], ax
        mov word [cs:passes], 0
        mov word [cs:longest], 0
        mov word [cs:state], 2
.pass:
        pop ds
        pop ebx
        pop eax
        jmp far [cs:previousInt16]

; clock: EAX = the tick count times 65536 plus the clocks gone in this tick
; (modulo 2^32; only differences count). The counter, the tick and the
; counter again are read with interrupts off, and read once more, with
; interrupts let in first, if the counter started a new tick in between or
; had started one less than 256 clocks before (its interrupt may not have
; been taken yet, and the tick would be one short). Uses EAX only.
clock:
        push ecx
        push ds
        mov ax, BIOS_DATA
        mov ds, ax
.again:
        sti
        nop
        cli
        call counter
        cmp ax, 0xFF00
        jae .again                  ; a tick just began
        mov cx, ax
        mov eax, [TICK_COUNT]
        shl eax, 16
        push eax
        call counter
        cmp ax, cx
        pop eax
        ja .again                   ; it went round: a new tick began
        neg cx                      ; clocks gone: 65536 - counter, modulo 65536
        mov ax, cx
        sti
        pop ds
        pop ecx
        ret

; counter: AX = channel 0's counter, latched. Uses AX.
counter:
        mov al, PIT_LATCH0
        out PIT_CONTROL, al
        in al, PIT_CHANNEL0
        mov ah, al
        in al, PIT_CHANNEL0
        xchg al, ah
        ret

; The count is over: write the file, put the timer and INT 16h back,
; answer "key waiting".
finish:
        push bx
        push cx
        push dx
        push di
        push ds
        push es
        push cs
        pop ds
        push cs
        pop es
        mov al, PIT_MODE3
        call setChannel0
        mov bx, BIOS_DATA
        mov es, bx
        mov bx, [es:TICK_COUNT]
        sub bx, [mark]              ; ticks taken
        push cs
        pop es
        ; "passes ticks longest" and CR LF.
        mov di, line
        mov ax, [passes]
        call decimal
        mov byte [di], ' '
        inc di
        mov ax, bx
        call decimal
        mov byte [di], ' '
        inc di
        mov ax, [longest]
        call decimal
        mov word [di], 0x0A0D
        add di, 2
        sub di, line                ; the line's length
        WRITE_FILE fileName, line, di
        UNHOOK_VECTOR 0x16, previousInt16
        pop es
        pop ds
        pop di
        pop dx
        pop cx
        pop bx
        mov ax, FINAL_KEY           ; a key is waiting: ZF clear in the flags IRET restores
        push bp
        mov bp, sp
        and word [bp + 6], ~0x0040
        pop bp
        iret

; setChannel0: channel 0 in the mode in AL, with the full count (0: 65536).
setChannel0:
        out PIT_CONTROL, al
        xor al, al
        out PIT_CHANNEL0, al
        out PIT_CHANNEL0, al
        ret

; decimal: writes AX in decimal at ES:DI, DI moved past it.
        DECIMAL_ROUTINE

residentEnd:

; Reads up to two numbers from the command tail, sets the timer's mode,
; hooks INT 16h and stays resident. Ends with status 1 and no hook on
; anything else in the tail.
install:
        READ_DECIMALS warmupTicks, 2, .bad  ; into warmupTicks, measuredTicks
        cmp word [measuredTicks], 0
        je .bad
        mov al, PIT_MODE2
        call setChannel0
        HOOK_VECTOR 0x16, previousInt16, int16
        STAY_RESIDENT residentEnd
.bad:
        mov ax, 0x4C01
        int 0x21

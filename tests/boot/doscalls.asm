; DOSCALLS.COM: a program that the boot loader runs in place of OCTA.COM
; (tests/boot puts it on an image of its own under that name), to check
; what the loader provides as DOS would, one line per check on the screen
; through function 09h: the name, then "ok" or "FAULT". Its INT 23h
; handlers go into the vector table directly, with interrupts off, as a
; program does that asks DOS for nothing else.
;
; First run:
;   registers  the registers, flags and stack as DOS leaves them for a .COM
;   psp        INT 20h at 0, the memory's end at 2, the vectors 22h-24h at
;              0Ah-15h as the vector table holds them, the empty tail
;   ctrl-c     a Ctrl-C waiting: function 09h writes "^C", calls INT 23h
;              with the call's AX and goes on when the handler returns with
;              IRET, the key gone
;   ctrl-break the same for a Ctrl-Break, pressed by the test while the
;              program waits for a keystroke after the line before: the
;              empty keystroke the BIOS stores for it
;   write      (followed by a tab) function 09h leaves AL = '$'
; and then a Ctrl-C again, with a handler that returns with RETF and CF
; set: DOS ends the program there, with status 0.
; Second run (after a key; the runs are counted in the BIOS's
; intra-application area, which survives them):
;   restored   INT 23h is not the first run's handler any more, and is the
;              one in the PSP
; and then a RET, which the zero word on the stack takes to the INT 20h at
; PSP:0000: status 0.
; Third run: the line "call:", and a key picks a call that the loader does
; not provide, from the table at 0105h: each stops the machine with a line
; naming the call and where its INT is.
;   1  INT 21h function 0Bh     4  INT 21h function 4400h
;   2  INT 21h function 25h     5  INT 21h function 30h
;   3  INT 21h function 35h     6  INT 24h
; A run that goes on where it should not have ends with status 99.
;
; Built with nasm -f bin; 386 instructions at most.

        cpu 386
        bits 16
        org 0x100

MARKER          equ 0x4F43          ; in the BIOS data area at 0040:00F0,
MARKER_SEGMENT  equ 0x0040          ; then the number of runs before this one
MARKER_OFFSET   equ 0x00F0
RUNS_OFFSET     equ 0x00F2
KEY_CTRL_C      equ 0x2E03
BREAK_VECTOR    equ 0x23 * 4        ; in segment 0

start:
        jmp short main
; The calls the loader does not provide, 7 bytes each from 0103h on, so
; that the first INT is at 0105h, the next at 010Ch and so on.
%macro UNPROVIDED 2
        mov ax, %2
        int %1
        jmp short unprovidedWentOn
%endmacro
unprovided:
        UNPROVIDED 0x21, 0x0B00
        UNPROVIDED 0x21, 0x2523
        UNPROVIDED 0x21, 0x3523
        UNPROVIDED 0x21, 0x4400
        UNPROVIDED 0x21, 0x3000
        UNPROVIDED 0x24, 0x0000
UNPROVIDED_CALLS equ ($ - unprovided) / 7
unprovidedWentOn:
        mov dx, unknownText
        jmp wentOn

; EXPECT a, b: a fault for the current line unless a equals b.
%macro EXPECT 2
        cmp %1, %2
        je %%fine
        mov byte [bad], 1
%%fine:
%endmacro

main:
        ; What the loader left, before anything changes it.
        mov [cs:entry.ax], ax
        mov [cs:entry.bx], bx
        mov [cs:entry.cx], cx
        mov [cs:entry.dx], dx
        mov [cs:entry.si], si
        mov [cs:entry.di], di
        mov [cs:entry.bp], bp
        mov [cs:entry.sp], sp
        mov [cs:entry.ds], ds
        mov [cs:entry.es], es
        mov [cs:entry.ss], ss
        pushf
        pop word [cs:entry.flags]
        push cs
        pop ds
        push cs
        pop es
        push 0
        pop gs                      ; GS on the vector table throughout

        push MARKER_SEGMENT
        pop fs
        cmp word [fs:MARKER_OFFSET], MARKER
        je .counted
        mov word [fs:MARKER_OFFSET], MARKER
        mov byte [fs:RUNS_OFFSET], 0
.counted:
        inc byte [fs:RUNS_OFFSET]
        cmp byte [fs:RUNS_OFFSET], 2
        je secondRun
        ja thirdRun

        ; registers
        mov ax, cs
        EXPECT word [entry.ax], 0
        EXPECT word [entry.bx], 0
        EXPECT word [entry.cx], 0x00FF
        EXPECT word [entry.dx], ax
        EXPECT word [entry.si], 0x0100
        EXPECT word [entry.di], 0xFFFE
        EXPECT word [entry.bp], 0
        EXPECT word [entry.sp], 0xFFFE
        EXPECT word [entry.ds], ax
        EXPECT word [entry.es], ax
        EXPECT word [entry.ss], ax
        EXPECT word [0xFFFE], 0
        mov ax, [entry.flags]
        and ax, 0x0600              ; IF set, DF clear
        EXPECT ax, 0x0200
        mov dx, registersText
        call report

        ; psp
        EXPECT word [0], 0x20CD
        mov ax, cs
        add ax, 0x1000
        cmp [2], ax
        jae .bigEnough
        mov byte [bad], 1
.bigEnough:
        cmp word [2], 0xA000
        jbe .belowVideo
        mov byte [bad], 1
.belowVideo:
        EXPECT byte [0x80], 0
        EXPECT byte [0x81], 13
        mov si, 0x0A
        mov di, 0x22 * 4
.vector:
        mov ax, [gs:di]
        EXPECT ax, [si]
        add si, 2
        add di, 2
        cmp si, 0x16
        jb .vector
        mov dx, pspText
        call report

        ; ctrl-c
        call flushKeys
        mov ax, onBreak
        call setBreakHandler
        mov cx, KEY_CTRL_C
        call typeKey
        mov ax, 0x0900
        mov dx, ctrlCText
        int 0x21
        EXPECT word [breaks], 1
        EXPECT word [breakAx], 0x0900
        call expectNoKey
        mov dx, nothing
        call report

        ; ctrl-break: the test presses it once the line above is there.
.waitForKey:
        mov ah, 0x01
        int 0x16
        jnz .keyWaits
        hlt                         ; until the next interrupt
        jmp .waitForKey
.keyWaits:
        EXPECT ax, 0x0000           ; the BIOS's Ctrl-Break keystroke
        mov ax, 0x0900
        mov dx, ctrlBreakText
        int 0x21
        EXPECT word [breaks], 2
        EXPECT word [breakAx], 0x0900
        call expectNoKey
        mov dx, nothing
        call report

        ; write
        mov ah, 0x09
        mov dx, writeText
        int 0x21
        EXPECT al, '$'
        mov dx, nothing
        call report

        ; The end by a break: RETF with CF set.
        mov ax, onBreakEnd
        call setBreakHandler
        mov cx, KEY_CTRL_C
        call typeKey
        mov dx, nothing
        call print
        mov dx, endText
wentOn:
        call print
        mov dx, faultText
        call print
        mov ax, 0x4C63
        int 0x21

thirdRun:
        mov word [fs:MARKER_OFFSET], 0
        mov dx, callText
        call print
.key:
        mov ah, 0x00
        int 0x16
        sub al, '1'
        cmp al, UNPROVIDED_CALLS
        jae .key
        mov ah, 7
        mul ah
        add ax, unprovided
        jmp ax

secondRun:
        cmp word [gs:BREAK_VECTOR], onBreakEnd
        jne .otherHandler
        mov ax, cs
        cmp [gs:BREAK_VECTOR + 2], ax
        jne .otherHandler
        mov byte [bad], 1
.otherHandler:
        mov ax, [gs:BREAK_VECTOR]
        EXPECT ax, [0x0E]
        mov ax, [gs:BREAK_VECTOR + 2]
        EXPECT ax, [0x10]
        mov dx, restoredText
        call report
        ret                         ; to PSP:0000, INT 20h

; report: the text at DX, then " ok" or " FAULT" on the rest of the line.
report:
        call print
        mov dx, okText
        cmp byte [bad], 0
        je .write
        mov dx, faultText
.write:
        call print
        mov byte [bad], 0
        ret

print:
        mov ah, 0x09
        int 0x21
        ret

; setBreakHandler: INT 23h = CS:AX, written into the vector table.
setBreakHandler:
        cli
        mov [gs:BREAK_VECTOR], ax
        mov [gs:BREAK_VECTOR + 2], cs
        sti
        ret

; typeKey: puts the keystroke CX into the BIOS buffer (INT 16h 05h).
typeKey:
        mov ah, 0x05
        int 0x16
        ret

flushKeys:
        mov ah, 0x01
        int 0x16
        jz .done
        mov ah, 0x00
        int 0x16
        jmp flushKeys
.done:
        ret

; expectNoKey: a fault unless the BIOS's buffer is empty.
expectNoKey:
        mov ah, 0x01
        int 0x16
        jz .empty
        mov byte [bad], 1
.empty:
        ret

; The INT 23h handlers: one that counts and goes on, one that asks DOS to
; end the program.
onBreak:
        inc word [cs:breaks]
        mov [cs:breakAx], ax
        iret
onBreakEnd:
        stc
        retf

bad             db 0
breaks          dw 0
breakAx         dw 0
entry:
.ax             dw 0
.bx             dw 0
.cx             dw 0
.dx             dw 0
.si             dw 0
.di             dw 0
.bp             dw 0
.sp             dw 0
.ds             dw 0
.es             dw 0
.ss             dw 0
.flags          dw 0

registersText   db "registers$"
pspText         db "psp$"
ctrlCText       db "ctrl-c$"
ctrlBreakText   db "ctrl-break$"
writeText       db "write", 9, "$"
restoredText    db "restored$"
endText         db "end by RETF with CF set$"
callText        db "call:$"
unknownText     db "unprovided call$"
nothing         db "$"
okText          db " ok", 13, 10, "$"
faultText       db " FAULT", 13, 10, "$"

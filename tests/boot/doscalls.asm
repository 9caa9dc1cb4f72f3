; DOSCALLS.COM: a program that the boot loader runs in place of OCTA.COM
; (tests/boot puts it on an image of its own under that name), to check
; what the loader provides as DOS would, one line per check on the screen
; through function 09h: the name, then "ok" or "FAULT".
;
; First run:
;   registers  the registers, flags and stack as DOS leaves them for a .COM
;   psp        INT 20h at 0, the memory's end at 2, the vectors 22h-24h at
;              0Ah-15h as INT 21h function 35h gives them, the empty tail
;   vectors    function 25h sets a vector that 35h and the table give back
;   ioctl      function 4400h: handles 0 and 1 are the console, CF clear
;   status     function 0Bh: 00h with no key, FFh with one, which stays
;   ctrl-c     a Ctrl-C waiting: 0Bh calls INT 23h with the call's AX and
;              goes on when the handler returns with IRET, the key gone
;   write      (followed by a tab) function 09h leaves AL = '$'
; and then a Ctrl-C again, with a handler that returns with RETF and CF
; set: DOS ends the program there, with status 0.
; Second run (after a key; the runs are counted in the BIOS's
; intra-application area, which survives them):
;   restored   INT 23h is not the first run's handler any more, and is the
;              one in the PSP
; and then a RET, which the zero word on the stack takes to the INT 20h at
; PSP:0000: status 0.
; Third run: INT 21h function 30h, which the loader does not have: it
; stops the machine with a line naming the call at 0105h.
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
KEY_X           equ 0x2D78
KEY_CTRL_C      equ 0x2E03

start:
        jmp short main
; The call the loader does not provide, at a known place: the INT at 0105h.
unknownCall:
        mov ax, 0x3000
        int 0x21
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
        mov al, 0x22
.vector:
        push ax
        mov ah, 0x35
        int 0x21
        EXPECT bx, [si]
        mov bx, es
        EXPECT bx, [si + 2]
        pop ax
        add si, 4
        inc al
        cmp al, 0x25
        jb .vector
        push cs
        pop es
        mov dx, pspText
        call report

        ; vectors
        mov ax, 0x2560
        mov dx, onBreak
        int 0x21
        mov ax, 0x3560
        int 0x21
        EXPECT bx, onBreak
        mov ax, es
        mov cx, cs
        EXPECT ax, cx
        push 0
        pop es
        EXPECT word [es:0x60 * 4], onBreak
        EXPECT word [es:0x60 * 4 + 2], cx
        push cs
        pop es
        mov dx, vectorsText
        call report

        ; ioctl
        mov ax, 0x4400
        xor bx, bx
        stc
        int 0x21
        jnc .inputClear
        mov byte [bad], 1
.inputClear:
        and dx, 0x0081              ; a device, the console's input
        EXPECT dx, 0x0081
        mov ax, 0x4400
        mov bx, 1
        int 0x21
        and dx, 0x0082              ; a device, the console's output
        EXPECT dx, 0x0082
        mov dx, ioctlText
        call report

        ; status
        call flushKeys
        mov ah, 0x0B
        int 0x21
        EXPECT al, 0x00
        mov cx, KEY_X
        call typeKey
        mov ah, 0x0B
        int 0x21
        EXPECT al, 0xFF
        mov ah, 0x01
        int 0x16
        EXPECT ax, KEY_X
        call flushKeys
        mov dx, statusText
        call report

        ; ctrl-c
        mov ax, 0x2523
        mov dx, onBreak
        int 0x21
        mov cx, KEY_CTRL_C
        call typeKey
        mov ax, 0x0B00
        int 0x21
        EXPECT al, 0x00
        EXPECT word [breaks], 1
        EXPECT word [breakAx], 0x0B00
        mov ah, 0x01
        int 0x16
        jz .taken
        mov byte [bad], 1
.taken:
        mov dx, ctrlCText
        call report

        ; write
        mov ah, 0x09
        mov dx, writeText
        int 0x21
        EXPECT al, '$'
        mov dx, nothing
        call report

        ; The end by a break: RETF with CF set.
        mov ax, 0x2523
        mov dx, onBreakEnd
        int 0x21
        mov cx, KEY_CTRL_C
        call typeKey
        mov ah, 0x0B
        int 0x21
        mov dx, endText
wentOn:
        call print
        mov dx, faultText
        call print
        mov ax, 0x4C63
        int 0x21

thirdRun:
        mov word [fs:MARKER_OFFSET], 0
        jmp unknownCall

secondRun:
        mov ax, 0x3523
        int 0x21
        cmp bx, onBreakEnd
        jne .otherHandler
        mov ax, es
        mov cx, cs
        cmp ax, cx
        jne .otherHandler
        mov byte [bad], 1
.otherHandler:
        EXPECT bx, [0x0E]
        mov ax, es
        EXPECT ax, [0x10]
        push cs
        pop es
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
vectorsText     db "vectors$"
ioctlText       db "ioctl$"
statusText      db "status$"
ctrlCText       db "ctrl-c$"
writeText       db "write", 9, "$"
restoredText    db "restored$"
endText         db "end by RETF with CF set$"
unknownText     db "unknown function$"
nothing         db "$"
okText          db " ok", 13, 10, "$"
faultText       db " FAULT", 13, 10, "$"

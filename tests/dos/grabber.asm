; GRABBER.COM: a resident frame grabber for OCTA.COM's frame loop.
;
;   GRABBER pass pass ...        (decimal pass numbers from 0, ascending,
;                                 at most 16)
;
; It hooks INT 16h and counts the program's keystroke checks (functions 01h
; and 11h, key waiting?), one at the end of every pass of the frame loop,
; after the page toggle: the call that ends pass n is the (n+1)th. At each
; chosen pass it writes the file Gnnnnn.BIN (the pass number in five
; digits) before passing the call on to the BIOS:
;   0       CRT Controller Start Address High (index 0Ch)
;   1       Start Address Low (index 0Dh)
;   2-769   the 256 DAC entries, red, green, blue, 6 bits each
;   770-    planes 0, 1, 2 and 3, the first 32 KiB of each (both pages),
;           read through the Graphics Controller's Read Map Select (read
;           mode 0, which the program never changes)
; At the last chosen pass it also puts the key A (scan code 1Eh, character
; 'a') into the BIOS keyboard buffer and removes its hook, restoring the
; vector it found, so the BIOS answers "key waiting" and the program ends
; through its normal exit, leaving that key pending.
;
; The Graphics Controller's index and Read Map Select, the CRT Controller's
; index and the DAC write index are put back as they were. Built with nasm
; -f bin; 386 instructions at most.

%include "resident.inc"          ; what the resident helpers share (tools/dos)

        HELPER_START

GC_INDEX        equ 0x3CE
GC_DATA         equ 0x3CF
GC_READ_MAP     equ 0x04
CRTC_INDEX      equ 0x3D4
CRTC_DATA       equ 0x3D5
DAC_READ_INDEX  equ 0x3C7
DAC_WRITE_INDEX equ 0x3C8
DAC_DATA        equ 0x3C9
VIDEO_SEGMENT   equ 0xA000
GRAB_BYTES      equ 0x8000          ; of each plane: pages 0000h and 4000h
FINAL_KEY       equ 0x1E61
MAX_PASSES      equ 16

previousInt16   dd 0
passNumber      dw 0                ; the pass the next keystroke check ends
nextGrab        dw 0                ; index into passes
grabCount       dw 0
passes          times MAX_PASSES dw 0
fileName        db "G00000.BIN", 0
header:
startHigh       db 0
startLow        db 0
dac             times 768 db 0
HEADER_BYTES    equ $ - header

int16:
        KEY_TESTS_ELSE_CHAIN previousInt16
        push ax
        push bx
        mov bx, [cs:nextGrab]
        cmp bx, [cs:grabCount]
        jae .counted
        shl bx, 1
        mov ax, [cs:passes + bx]
        cmp ax, [cs:passNumber]
        jne .counted
        call grab
        inc word [cs:nextGrab]
        mov bx, [cs:nextGrab]
        cmp bx, [cs:grabCount]
        jb .counted
        call finish
.counted:
        inc word [cs:passNumber]
        pop bx
        pop ax
        jmp far [cs:previousInt16]

; The last grab is done: the key that ends the loop, and the vector back.
finish:
        pusha
        push ds
        mov ah, 0x05                ; INT 16h function 05h: store a keystroke
        mov cx, FINAL_KEY
        int 0x16
        UNHOOK_VECTOR 0x16, previousInt16
        pop ds
        popa
        ret

; Writes Gnnnnn.BIN for the pass in passNumber.
grab:
        pusha
        push ds
        push es
        push cs
        pop ds

        ; Start Address, CRT Controller index kept.
        mov dx, CRTC_INDEX
        in al, dx
        mov bl, al
        mov al, 0x0C
        out dx, al
        inc dx
        in al, dx
        mov [startHigh], al
        dec dx
        mov al, 0x0D
        out dx, al
        inc dx
        in al, dx
        mov [startLow], al
        dec dx
        mov al, bl
        out dx, al

        ; The DAC, from entry 0; the write index is put back afterwards.
        mov dx, DAC_WRITE_INDEX
        in al, dx
        mov bl, al
        mov dx, DAC_READ_INDEX
        xor al, al
        out dx, al
        mov dx, DAC_DATA
        mov di, dac
        mov cx, 768
.dacEntry:
        in al, dx
        mov [di], al
        inc di
        loop .dacEntry
        mov dx, DAC_WRITE_INDEX
        mov al, bl
        out dx, al

        ; The file name: the pass number in five decimal digits.
        mov ax, [passNumber]
        mov di, fileName + 5
        mov bx, 10
        mov cx, 5
.digit:
        xor dx, dx
        div bx
        add dl, '0'
        mov [di], dl
        dec di
        loop .digit

        mov ah, 0x3C                ; create
        xor cx, cx
        mov dx, fileName
        int 0x21
        jc .done
        mov bx, ax                  ; the handle from here on
        mov ah, 0x40                ; write the header and the DAC
        mov cx, HEADER_BYTES
        mov dx, header
        int 0x21

        ; The planes: Graphics Controller index and Read Map Select saved.
        mov dx, GC_INDEX
        in al, dx
        mov [savedGcIndex], al
        mov al, GC_READ_MAP
        out dx, al
        inc dx
        in al, dx
        mov [savedReadMap], al
        xor si, si                  ; plane
.plane:
        mov dx, GC_INDEX
        mov al, GC_READ_MAP
        out dx, al
        inc dx
        mov ax, si
        out dx, al
        push ds
        mov ax, VIDEO_SEGMENT
        mov ds, ax
        xor dx, dx
        mov cx, GRAB_BYTES
        mov ah, 0x40
        int 0x21
        pop ds
        inc si
        cmp si, 4
        jb .plane
        mov dx, GC_INDEX
        mov al, GC_READ_MAP
        out dx, al
        inc dx
        mov al, [savedReadMap]
        out dx, al
        dec dx
        mov al, [savedGcIndex]
        out dx, al

        mov ah, 0x3E                ; close
        int 0x21
.done:
        pop es
        pop ds
        popa
        ret

savedGcIndex    db 0
savedReadMap    db 0

residentEnd:

; Reads the pass numbers from the command tail, hooks INT 16h and stays
; resident. Ends with status 1 and no hook when the tail holds no number,
; more than MAX_PASSES, or anything else.
install:
        READ_DECIMALS passes, MAX_PASSES, .bad
        test bx, bx
        jz .bad
        mov [grabCount], bx
        HOOK_VECTOR 0x16, previousInt16, int16
        STAY_RESIDENT residentEnd
.bad:
        mov ax, 0x4C01
        int 0x21

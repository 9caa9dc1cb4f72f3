; An option ROM for QEMU (-option-rom) that counts the INT 13h calls a
; boot loader makes: the BIOS runs its init while it starts, which hooks
; INT 13h; every call made from segment 0 (where a boot sector and our
; loader run, and the BIOS itself does not) is counted by its function,
; then handed on to the BIOS's handler. The counts are words in the BIOS
; data area's communication bytes, which nothing else here writes, read
; by run-qemu out of guest memory, with the highest sector number that a
; read by geometry reaches (its first sector, in CL's low 6 bits, and the
; count in AL): no higher than the disk's sectors a track when no read
; runs past the end of a track. The checksum byte at the end is made
; right by run-qemu before QEMU gets the ROM.
        cpu 8086
        bits 16
        org 0

COUNTS          equ 0x04F0          ; in segment 0
TOTAL           equ COUNTS + 0      ; every call
BY_GEOMETRY     equ COUNTS + 2      ; function 02h
BIOS_HANDLER    equ COUNTS + 4      ; offset and segment
BY_NUMBER       equ COUNTS + 8      ; function 42h
RESETS          equ COUNTS + 10     ; function 00h
OTHERS          equ COUNTS + 12     ; any other
TRACK_END       equ COUNTS + 14     ; the highest sector a read by geometry reaches

        db 0x55, 0xAA
        db 1                        ; 512 bytes
        jmp init

init:
        push ax
        push ds
        xor ax, ax
        mov ds, ax
        mov [TOTAL], ax
        mov [BY_GEOMETRY], ax
        mov [BY_NUMBER], ax
        mov [RESETS], ax
        mov [OTHERS], ax
        mov [TRACK_END], ax
        cli
        mov ax, [0x13 * 4]
        mov [BIOS_HANDLER], ax
        mov ax, [0x13 * 4 + 2]
        mov [BIOS_HANDLER + 2], ax
        mov word [0x13 * 4], hook
        mov [0x13 * 4 + 2], cs
        sti
        pop ds
        pop ax
        retf

; The stack on entry: IP, CS, FLAGS of the caller. Room for the BIOS
; handler's address is made below them, so that a RETF goes there with
; every register and the caller's frame as they came.
hook:
        sub sp, 4
        push ax
        push bx
        push ds
        push bp
        mov bp, sp                  ; bp, ds, bx, ax, handler (2 words), IP, CS
        xor bx, bx
        mov ds, bx
        cmp word [bp + 14], 0
        jne .handOn
        inc word [TOTAL]
        mov bx, BY_GEOMETRY
        cmp ah, 0x02
        jne .byNumber
        push cx
        mov bx, cx
        and bx, 0x003F
        mov cl, al
        xor ch, ch
        add bx, cx
        dec bx                      ; the last sector read
        cmp bx, [TRACK_END]
        jbe .lower
        mov [TRACK_END], bx
.lower:
        pop cx
        mov bx, BY_GEOMETRY
        jmp .count
.byNumber:
        mov bx, BY_NUMBER
        cmp ah, 0x42
        je .count
        mov bx, RESETS
        test ah, ah
        jz .count
        mov bx, OTHERS
.count:
        inc word [bx]
.handOn:
        mov ax, [BIOS_HANDLER]
        mov [bp + 8], ax
        mov ax, [BIOS_HANDLER + 2]
        mov [bp + 10], ax
        pop bp
        pop ds
        pop bx
        pop ax
        retf

        times 511 - ($ - $$) db 0
        db 0                        ; the checksum

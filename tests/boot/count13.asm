; An option ROM for QEMU (-option-rom) that counts the INT 13h calls a
; boot loader makes: the BIOS runs its init while it starts, which hooks
; INT 13h; every call made from segment 0 (where a boot sector and our
; loader run, and the BIOS itself does not) is counted by its function,
; then handed on to the BIOS's handler. The counts are words in the BIOS
; data area's communication bytes, which nothing else here writes, read
; by run-qemu out of guest memory, with the highest sector number that a
; read by geometry reaches (its first sector, in CL's low 6 bits, and the
; count in AL): no higher than the disk's sectors a track when no read
; runs past the end of a track; and the reads whose buffer runs over a
; 64 KiB boundary of memory, which floppy DMA cannot do (QEMU's floppy
; fails such a read, its disks do not mind). The checksum byte at the end is made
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
CROSSINGS       equ COUNTS + 12     ; reads over a 64 KiB boundary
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
        mov [CROSSINGS], ax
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
        push cx
        push dx
        push si
        push ds
        push bp
        mov bp, sp                  ; bp, ds, si, dx, cx, bx, ax, handler (2 words), IP, CS
        xor bx, bx
        mov ds, bx
        cmp word [bp + 20], 0
        jne .handOn
        inc word [TOTAL]
        cmp ah, 0x02
        je .byGeometry
        cmp ah, 0x42
        je .byNumber
        test ah, ah
        jnz .handOn
        inc word [RESETS]
        jmp .handOn
.byGeometry:
        inc word [BY_GEOMETRY]
        mov bx, cx
        and bx, 0x003F
        xor ah, ah                  ; AX = the count
        add bx, ax
        dec bx                      ; the last sector read
        cmp bx, [TRACK_END]
        jbe .lower
        mov [TRACK_END], bx
.lower:
        mov dx, es
        mov bx, [bp + 10]           ; the buffer, ES:BX
        call crossing
        jmp .handOn
.byNumber:
        inc word [BY_NUMBER]
        mov ds, [bp + 2]            ; the packet, at the caller's DS:SI
        mov ax, [si + 2]            ; the count
        mov bx, [si + 4]            ; the buffer
        mov dx, [si + 6]
        xor cx, cx
        mov ds, cx
        call crossing
.handOn:
        mov ax, [BIOS_HANDLER]
        mov [bp + 14], ax
        mov ax, [BIOS_HANDLER + 2]
        mov [bp + 16], ax
        pop bp
        pop ds
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        retf

; crossing: counts a read of AX sectors (fewer than 128) into DX:BX whose
; bytes run over a 64 KiB boundary of memory.
crossing:
        mov cl, 4
        shl dx, cl
        add dx, bx                  ; the low 16 bits of the buffer's address
        mov cl, 9
        shl ax, cl
        add dx, ax
        jnc .within
        jz .within                  ; ends right at the boundary
        inc word [CROSSINGS]
.within:
        ret

        times 511 - ($ - $$) db 0
        db 0                        ; the checksum

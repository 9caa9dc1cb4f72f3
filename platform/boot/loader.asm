; The loader of octa.img: a boot sector and what follows it, which load
; OCTA.COM from the disk's FAT12 file system and run it as DOS would run a
; .COM, giving it the few DOS services it uses. Nothing of DOS is on the
; disk.
;
; The BIOS reads the first sector to 0000:7C00 and jumps to it with the
; boot drive in DL. That sector (stage 1) holds the file system's BIOS
; parameter block, learns how to read the drive and brings in the rest of
; the loader (stage 2) from the reserved sectors that follow it, which DOS
; leaves alone; its disk error line and the routines that write it fill
; the rest of it up to the partition table's place (1BEh to 1FDh), which
; is left zero: a BIOS that boots the disk as a hard disk finds an empty
; table there, not text. Stage 2 makes sure of a 386 first, reads the
; root directory a sector at a time until it finds OCTA.COM, loads the
; file along its FAT chain (reading the FAT's sectors as the chain needs
; them) into a buffer of its own, checks it against the checksum that
; make-image recorded, and from there copies it fresh into the program's
; segment for every run:
;
;   0000:1000  the sectors of the first FAT in use    (two sectors)
;   0000:1400  a sector of the root directory         (one sector)
;   0000:7C00  this loader; its stack grows down from here
;   1000:0000  OCTA.COM as read from the disk       (at most MAX_COM_BYTES)
;   2000:0000  the program segment: its PSP, then the .COM at 0100h; it
;              owns all memory from here up to what INT 12h reports
;
; Reading: where the BIOS has the extended functions (INT 13h function
; 41h says so), sectors are read by number with function 42h, whatever
; geometry the BIOS gives the drive. Otherwise they are read by cylinder,
; head and sector (function 02h); a floppy (a drive below 80h) then has
; the geometry of this boot sector's BPB, which is the disk's, and a hard
; disk the one that function 08h reports (for a floppy that function
; tells the drive's format, which need not be the disk's). A call reads as
; many sectors as it can up to MAX_CALL_SECTORS, but by geometry stays
; within a track, and always within one 64 KiB piece of memory (floppy
; DMA can go no further).
; A failed call is tried again after a reset of the drive, three times in
; all, and then stops the machine with a line.
;
; The checksum is the CRC-16 of the CCITT (polynomial 1021h, from FFFFh,
; no reflection, no final XOR) of the file's bytes, in the last word of
; the loader's sectors; make-image writes it there. A file that does not
; match stops the machine with a line, as a missing one does.
;
; What the program gets, as from DOS for a .COM: CS = DS = ES = SS = the
; program segment, IP = 0100h, SP = FFFEh with a zero word on top (a RET
; there reaches the INT 20h at PSP:0000), interrupts on, the direction
; flag clear, AX = 0 (both FCB drives valid), BX = 0, CX = 00FFh, DX = the
; segment, SI = 0100h, DI = FFFEh (MS-DOS's values), BP = 0. The PSP holds
; INT 20h at 0, the segment after the program's memory at 2, the vectors
; 22h, 23h and 24h at 0Ah, 0Eh and 12h, and an empty command tail at 80h;
; the rest of it is zero.
;
; The DOS side, in int21 below: the functions in the table there, which
; are the ones OCTA.COM calls (09h and 4Ch) and no more, INT 20h, INT 22h
; as the address a program returns to, INT 23h (the break handler, which
; function 09h calls on a Ctrl-C or Ctrl-Break as DOS does: by default it
; ends the program with status 0), and INT 24h, which nothing here raises.
; An INT 21h function not in the table and a call of INT 24h stop the
; machine with a line that names it, so a program that asks for more than
; this is stopped at that call rather than answered wrongly.
;
; When the program ends, the exit status and a line saying that any key
; starts it again go below what the program left on the text screen; a key
; runs it again from a fresh copy.
;
; OCTA.COM needs a 386, and its start-up code runs a 386 instruction
; before any check of its own, so the loader looks at the processor first
; (processor.inc) and on an older one stops with a line saying so. For
; that line to be seen anywhere, the loader is written for nasm -f bin in
; 8086 instructions only (platform/boot/check-8086 checks the assembled
; code once more), and every BIOS call here is one the IBM PC's BIOS
; already had, but for INT 13h functions 08h and 41h, whose failure is
; handled, and 42h, made only where 41h has said it is there.

        cpu 8086
        bits 16
LOAD_ADDRESS    equ 0x7C00
        org LOAD_ADDRESS

FAT_BUFFER      equ 0x1000
ROOT_BUFFER     equ 0x1400
LOADER_STACK    equ 0x7C00
IMAGE_SEGMENT   equ 0x1000          ; OCTA.COM as read from the disk
PROGRAM_SEGMENT equ 0x2000          ; where it runs
MAX_COM_BYTES   equ 0xFF00          ; a .COM's most: the segment less its PSP
SECTOR_BYTES    equ 512
PARAGRAPHS_PER_SECTOR equ SECTOR_BYTES / 16
ENTRIES_PER_SECTOR equ SECTOR_BYTES / 32
MAX_CALL_SECTORS equ 64             ; below what any BIOS takes in one call
PARTITION_TABLE equ 0x1BE           ; in the boot sector, to the signature
DISK_PACKET_BYTES equ 16            ; function 42h's packet, as built below

; INT 13h.
DISK_RESET      equ 0x00
DISK_READ       equ 0x02
DISK_PARAMETERS equ 0x08
DISK_EXTENSIONS equ 0x41            ; BX = 55AAh in, AA55h back if there
DISK_EXTENDED_READ equ 0x42
EXTENSIONS_ASKED equ 0x55AA
EXTENSIONS_THERE equ 0xAA55
PACKET_FUNCTIONS equ 0x0001         ; in CX after 41h: 42h, 43h, 44h, 47h, 48h

CRC_START       equ 0xFFFF
CRC_POLYNOMIAL  equ 0x1021

BIOS_VIDEO_MODE equ 0x0449          ; in segment 0, the BIOS data area's byte
MONOCHROME_TEXT equ 0x07
COLOUR_TEXT     equ 0x03            ; 80x25 colour text, the mode set when the
                                    ; screen is in graphics

; The PSP's fields that a .COM finds filled in.
PSP_INT20       equ 0x00
PSP_MEMORY_END  equ 0x02
PSP_VECTORS     equ 0x0A            ; the vectors 22h, 23h and 24h, 6 words
PSP_TAIL        equ 0x80            ; length, then the text and a CR
PSP_BYTES       equ 0x100

; ---------------------------------------------------------------------
; Stage 1: the boot sector.

        jmp short start
        nop

; The BIOS parameter block of a 1.44 MB floppy with an extended boot
; record, as DOS 4 and later read it. make-image lays the file system out
; by these values. The reserved sectors are this loader's own; the
; geometry is the disk's, and is replaced below by what the BIOS reports
; for a hard disk read by cylinder, head and sector.
oemName         db "OCTA1.0 "
bytesPerSector  dw SECTOR_BYTES
sectorsPerCluster db 1
reservedSectors dw LOADER_SECTORS
fatCount        db 2
rootEntries     dw 224
totalSectors    dw 2880
mediaDescriptor db 0xF0
sectorsPerFat   dw 9
sectorsPerTrack dw 18
headCount       dw 2
hiddenSectors   dd 0
totalSectorsLarge dd 0
driveNumber     db 0                ; the boot drive, from DL at start
                db 0
extendedBootSignature db 0x29
volumeId        dd 0x0C7A0100
volumeLabel     db "OCTA       "
fileSystemType  db "FAT12   "

; Segment registers zero, the loader's stack, interrupts on, strings
; forward: where stage 1 starts and where every program's end comes back.
%macro LOADER_STATE 0
        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, LOADER_STACK
        sti
        cld
%endmacro

start:
bootCode:
        LOADER_STATE
        jmp 0x0000:.atZero          ; some BIOSes enter at 07C0:0000
.atZero:
        mov [driveNumber], dl

        ; Sectors by number, where the BIOS can.
        mov ah, DISK_EXTENSIONS
        mov bx, EXTENSIONS_ASKED
        int 0x13
        jc .byGeometry
        cmp bx, EXTENSIONS_THERE
        jne .byGeometry
        test cl, PACKET_FUNCTIONS
        jz .byGeometry
        inc byte [extendedReads]
        jmp .readable
.byGeometry:
        ; A hard disk's geometry (function 08h): the highest sector
        ; number in CL's low 6 bits, the highest head in DH. Where the
        ; BIOS has no such function or answers nonsense, the BPB's stays.
        ; A floppy keeps the BPB's.
        mov dl, [driveNumber]
        test dl, dl
        jns .readable
        mov ah, DISK_PARAMETERS
        int 0x13
        push cs
        pop es                      ; the call points ES:DI at a table
        jc .readable
        and cx, 0x003F
        jz .readable
        mov [sectorsPerTrack], cx
        mov dl, dh
        xor dh, dh
        inc dx
        mov [headCount], dx
.readable:

        ; Stage 2, from the sectors after this one.
        mov ax, 1
        mov bx, stage2
        mov cx, LOADER_SECTORS - 1
        call readSectors
        jmp stage2

; readSectors: reads CX sectors (1 or more) from the sector with the
; logical number AX (from 0) on into ES:BX and on, which is at a multiple
; of 512 bytes from the start of memory and leaves room for them in ES;
; a call of the BIOS reads as many as it may (see the top of this file).
; Leaves AX on the sector after them and BX after them, CX zero; keeps
; the other registers. The cylinder of a sector of this disk is below 256 on
; any geometry, so CL's top bits stay 0.
readSectors:
        push dx
        push si
        push di
        push bp
.call:
        ; DI = the sectors of this call: at most CX and MAX_CALL_SECTORS,
        ; no further than the next 64 KiB boundary of memory ...
        push cx
        mov dx, es
        mov cl, 4
        shl dx, cl
        add dx, bx
        neg dx                      ; the bytes to the boundary (0: 64 KiB)
        mov cl, 9
        shr dx, cl
        pop cx
        mov di, MAX_CALL_SECTORS
        test dx, dx
        jz .inMemory
        cmp dx, di
        jae .inMemory
        mov di, dx
.inMemory:
        cmp di, cx
        jbe .inFile
        mov di, cx
.inFile:
        ; ... and, by geometry, no further than the end of the track.
        cmp byte [extendedReads], 0
        jne .counted
        push ax
        xor dx, dx
        div word [sectorsPerTrack]  ; DX = the sector's place in its track
        mov ax, [sectorsPerTrack]
        sub ax, dx
        cmp di, ax
        jbe .inTrack
        mov di, ax
.inTrack:
        pop ax
.counted:
        mov bp, 3                   ; tries
.try:
        push ax
        push cx
        cmp byte [extendedReads], 0
        je .byGeometry
        ; The packet, on the stack: its size, the count, the buffer and
        ; the 64-bit sector number.
        xor dx, dx
        push dx
        push dx
        push dx
        push ax
        push es
        push bx
        push di
        mov dx, DISK_PACKET_BYTES
        push dx
        mov si, sp                  ; DS = SS = 0
        mov ah, DISK_EXTENDED_READ
        mov dl, [driveNumber]
        int 0x13
        lea sp, [si + DISK_PACKET_BYTES]    ; the flags as the call left them
        jmp .called
.byGeometry:
        xor dx, dx
        div word [sectorsPerTrack]  ; AX = track, DX = sector - 1
        mov cl, dl
        inc cx
        xor dx, dx
        div word [headCount]        ; AX = cylinder, DX = head
        mov ch, al
        mov dh, dl
        mov dl, [driveNumber]
        mov ax, di
        mov ah, DISK_READ
        int 0x13
.called:
        pop cx
        pop ax
        jnc .read
        push ax
        mov ah, DISK_RESET          ; a floppy's motor may still be
        mov dl, [driveNumber]       ; spinning up
        int 0x13
        pop ax
        dec bp
        jnz .try
        mov si, diskErrorMessage
        jmp stop
.read:
        add ax, di
        sub cx, di
        push cx
        mov cl, 9                   ; 512 bytes a sector
        shl di, cl
        add bx, di
        pop cx
        jcxz .done
        jmp .call
.done:
        pop bp
        pop di
        pop si
        pop dx
        ret

; stop: writes the text at CS:SI on a line of its own and halts, with
; interrupts on, so that Ctrl-Alt-Del still restarts the machine.
stop:
        call newLine
        call print
halt:
        sti
        hlt
        jmp halt

; newLine: moves the cursor to the start of the next line unless it is at
; the start of one already. Keeps every register.
newLine:
        push ax
        push bx
        push cx
        push dx
        mov ah, 0x0F                ; BH = the active page
        int 0x10
        mov ah, 0x03                ; DL = the cursor's column
        int 0x10
        test dl, dl
        jz .done
        mov al, 13
        call putChar
        mov al, 10
        call putChar
.done:
        pop dx
        pop cx
        pop bx
        pop ax
        ret

; print: writes the zero-ended text at CS:SI at the cursor. Keeps every
; register but SI, which is left after the zero.
print:
        push ax
.next:
        mov al, [cs:si]
        inc si
        test al, al
        jz .done
        call putChar
        jmp .next
.done:
        pop ax
        ret

; putChar: writes AL at the cursor and moves it on, through the BIOS's
; teletype output on the active page, which acts on carriage return, line
; feed, backspace and bell and scrolls at the bottom (in a graphics mode,
; in colour 7). Keeps every register.
putChar:
        push ax
        push bx
        push ax
        mov ah, 0x0F                ; BH = the active page
        int 0x10
        pop ax
        mov ah, 0x0E
        mov bl, 7
        int 0x10
        pop bx
        pop ax
        ret

bootCodeEnd:

diskErrorMessage db "The disk could not be read.", 0
extendedReads   db 0                ; 1: sectors are read by function 42h

%if $ - $$ > PARTITION_TABLE
%error "stage 1 reaches into the partition table"
%endif
        times 510 - ($ - $$) db 0
        dw 0xAA55                   ; the BIOS boots only a sector ending so

; ---------------------------------------------------------------------
; Stage 2: the file, the program's start and end, and the DOS services.

stage2:
stage2Code:
        ; A 386 or later, before anything else.
        call olderThan386
        jnc .processorKnown
        mov si, oldProcessorMessage
        jmp stop
.processorKnown:

        ; OCTA.COM in the root directory, a sector at a time: a name of 11
        ; bytes at the start of each 32-byte entry (a deleted entry starts
        ; with E5h, so it never matches; one that starts with 0 ends the
        ; directory), the first cluster at 26 and the size at 28. The
        ; root directory follows the FATs, the data area the root
        ; directory; every count here comes from the BPB.
        mov al, [fatCount]
        cbw
        mul word [sectorsPerFat]
        add ax, [reservedSectors]   ; the root directory's first sector
        mov dx, [rootEntries]
        add dx, ENTRIES_PER_SECTOR - 1      ; a part of a sector counts whole
        mov cl, 4
        shr dx, cl
        mov [dataStart], ax
        add [dataStart], dx
        mov dx, [rootEntries]
.rootSector:
        mov bx, ROOT_BUFFER
        mov cx, 1
        call readSectors
        mov di, ROOT_BUFFER
.entry:
        cmp byte [di], 0
        je noProgram
        mov si, programName
        mov cx, 11
        push di
        repe cmpsb
        pop di
        je .found
        dec dx
        jz noProgram
        add di, 32
        cmp di, ROOT_BUFFER + SECTOR_BYTES
        jb .entry
        jmp .rootSector
.found:
        mov ax, [di + 28]           ; the size: 1 to MAX_COM_BYTES bytes
        cmp word [di + 30], 0
        jne noProgram
        test ax, ax
        jz noProgram
        cmp ax, MAX_COM_BYTES
        ja noProgram
        mov [programBytes], ax
        add ax, SECTOR_BYTES - 1
        mov cl, 9
        shr ax, cl
        mov dx, ax                  ; sectors still to read
        mov si, [di + 26]           ; the cluster

        ; The file, cluster by cluster along the FAT into the image
        ; buffer. Clusters that follow one another on the disk are read
        ; together, and no more sectors than the file fills: BP sectors
        ; from sector DI on wait to be read (there are none at first).
        mov bx, IMAGE_SEGMENT
        mov es, bx
        xor bx, bx
        xor bp, bp
.cluster:
        cmp si, 2                   ; a cluster number outside the data
        jb noProgram                ; area: free, reserved or the chain's
        cmp si, 0xFF7               ; end before the size is read
        jae noProgram
        mov ax, si
        sub ax, 2
        mov cl, [sectorsPerCluster]
        xor ch, ch
        push dx
        mul cx
        pop dx
        add ax, [dataStart]         ; the cluster's first sector
        cmp cx, dx
        jbe .whole
        mov cx, dx                  ; the file's last sectors
.whole:
        sub dx, cx
        mov di, bp
        add di, [runStart]
        cmp ax, di                  ; straight after the sectors waiting?
        je .adjoining
        call readRun
        mov [runStart], ax
.adjoining:
        add bp, cx
        test dx, dx
        jz .loaded
        call fatEntry
        mov si, ax
        jmp .cluster
.loaded:
        call readRun

        ; The file as make-image wrote it, by its checksum.
        mov cx, [programBytes]
        mov ax, IMAGE_SEGMENT
        mov ds, ax
        xor si, si
        mov dx, CRC_START
.crcByte:
        lodsb
        xor dh, al
        mov ah, 8
.crcBit:
        shl dx, 1
        jnc .crcNext
        xor dx, CRC_POLYNOMIAL
.crcNext:
        dec ah
        jnz .crcBit
        loop .crcByte
        push cs
        pop ds
        push cs
        pop es
        cmp dx, [programCheck]
        je runProgram
        mov si, damagedMessage
        jmp stop

; readRun: reads the BP sectors waiting, from sector [runStart] on, to
; ES:BX and on (BX moves on) and leaves none waiting. Keeps AX, CX and DX.
readRun:
        test bp, bp
        jz .none
        push ax
        push cx
        mov ax, [runStart]
        mov cx, bp
        call readSectors
        xor bp, bp
        pop cx
        pop ax
.none:
        ret

; fatEntry: the FAT's entry for cluster SI in AX: the 12 bits at 1.5
; bytes times the cluster, the low 12 bits of the word there for an even
; cluster, the high 12 for an odd one. The first FAT's sector that holds
; the entry is read, with the one after it if the entry goes on there,
; unless the buffer holds them already. Keeps every other register.
fatEntry:
        push bx
        push cx
        push dx
        push es
        mov bx, si
        shr bx, 1
        add bx, si                  ; BX = the entry's byte in the FAT
        mov cl, 9
        mov ax, bx
        shr ax, cl                  ; AX = the sector of its first byte
        mov dx, bx
        inc dx
        shr dx, cl                  ; DX = the sector of its second
        ; In the buffer already: the sectors from fatSector on, as many
        ; as fatSectorCount.
        cmp ax, [fatSector]
        jb .read
        sub dx, [fatSector]
        cmp dx, [fatSectorCount]
        jb .inBuffer
        add dx, [fatSector]
.read:
        sub dx, ax
        inc dx                      ; 1 or 2 sectors
        mov [fatSector], ax
        mov [fatSectorCount], dx
        mov cx, dx
        push bx
        push cs
        pop es
        add ax, [reservedSectors]
        mov bx, FAT_BUFFER
        call readSectors
        pop bx
.inBuffer:
        mov ax, [fatSector]
        mov cl, 9
        shl ax, cl
        sub bx, ax                  ; the entry's byte in the buffer
        mov ax, [FAT_BUFFER + bx]
        test si, 1
        jz .even
        mov cl, 4
        shr ax, cl
.even:
        and ax, 0x0FFF
        pop es
        pop dx
        pop cx
        pop bx
        ret

noProgram:
        mov si, noProgramMessage
        jmp stop

; textScreen: sets 80x25 colour text mode unless the screen is in a text
; mode already (0 to 3, or 7 on a monochrome adapter), so that a line
; written next can be read.
textScreen:
        mov al, [cs:BIOS_VIDEO_MODE]   ; CS = 0: the BIOS data area's byte
        cmp al, COLOUR_TEXT
        jbe .done
        cmp al, MONOCHROME_TEXT
        je .done
        mov ax, COLOUR_TEXT         ; INT 10h function 00h
        int 0x10
.done:
        ret

; hexWord, hexByte: AX (AL) in hexadecimal, four (two) digits at the
; cursor. Keep every register.
hexWord:
        xchg al, ah
        call hexByte
        xchg al, ah
hexByte:
        push ax
        push cx
        push ax
        mov cl, 4
        shr al, cl
        call .digit
        pop ax
        call .digit
        pop cx
        pop ax
        ret
.digit:
        and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe .write
        add al, 'A' - '9' - 1
.write:
        jmp putChar

; runProgram: one run of OCTA.COM, from a fresh copy of the image.
runProgram:
        ; The vectors this DOS owns, set anew for every run.
        mov si, vectors
        cli
.vector:
        mov al, [si]
        cbw
        shl ax, 1
        shl ax, 1
        mov di, ax
        mov ax, [si + 1]
        stosw                       ; ES = CS = 0
        mov ax, cs
        stosw
        add si, 3
        cmp si, vectorsEnd
        jb .vector
        sti

        ; The PSP, zero but for its fields a .COM finds filled in.
        mov ax, PROGRAM_SEGMENT
        mov es, ax
        xor di, di
        xor ax, ax
        mov cx, PSP_BYTES / 2
        rep stosw
        mov word [es:PSP_INT20], 0x20CD      ; INT 20h
        int 0x12                    ; AX = KiB of memory below the EBDA
        mov cl, 6
        shl ax, cl
        mov [es:PSP_MEMORY_END], ax
        mov si, 0x22 * 4
        mov di, PSP_VECTORS
        mov cx, 6
        rep movsw
        mov byte [es:PSP_TAIL + 1], 13       ; an empty command tail

        ; The program, copied from the image buffer.
        mov cx, [programBytes]
        mov si, IMAGE_SEGMENT
        mov ds, si
        xor si, si
        mov di, 0x100
        rep movsb

        ; Registers and stack as DOS leaves them for a .COM.
        mov ax, es
        cli
        mov ss, ax
        xor sp, sp
        xor cx, cx
        push cx                     ; the zero word at FFFEh
        sti
        mov ds, ax
        mov dx, ax
        push ax                     ; CS:IP = PSP:0100
        mov si, 0x100
        push si
        mov di, sp
        add di, 4                   ; FFFEh
        xor ax, ax
        xor bx, bx
        mov cl, 0xFF
        xor bp, bp
        retf

; programEnded: the address in INT 22h, where a program's end arrives
; with the vectors 22h to 24h put back. Shows the exit status below what
; the program left on the screen (in text mode, if it left the screen in
; graphics), waits for a key and runs the program again. The keys still
; waiting, such as the one that ended the program, are taken out before
; the line is written, so that any key pressed once it shows counts.
programEnded:
        LOADER_STATE
.flush:
        mov ah, 0x01                ; INT 16h function 01h: a key waiting?
        int 0x16
        jz .flushed
        xor ah, ah                  ; function 00h: take it
        int 0x16
        jmp .flush
.flushed:
        call textScreen
        call newLine
        mov si, statusMessage
        call print
        mov al, [exitStatus]        ; in decimal: the digits pushed from
        xor ah, ah                  ; the last one and written from the first
        mov bl, 10
        xor cx, cx
.digit:
        div bl
        push ax
        inc cx
        xor ah, ah
        test al, al
        jnz .digit
.write:
        pop ax
        mov al, ah
        add al, '0'
        call putChar
        loop .write
        mov si, againMessage
        call print
        xor ah, ah                  ; a key
        int 0x16
        jmp runProgram

; ---------------------------------------------------------------------
; The DOS services. Every handler runs on the caller's stack, with the
; caller's DS and ES, and reads its own data through CS (which is 0).

; INT 21h: the functions the program calls, one line each. A function
; added here is one line and its handler.
%macro FUNCTION 2
        cmp ah, %1
        je %2
%endmacro

int21:
        sti                         ; DOS takes interrupts during its calls
        FUNCTION 0x09, writeString
        FUNCTION 0x4C, terminate
        mov cl, 0x21

; notProvided: a call of an interrupt (number in CL) or an INT 21h
; function that this DOS does not have. Rather than answer it wrongly, it
; stops the machine with one line on the text screen that names the
; interrupt, AX and the address of the INT instruction (the caller's
; return address less 2).
notProvided:
        mov bp, sp
        mov bx, [bp]
        dec bx
        dec bx
        push word [bp + 2]          ; the caller's CS
        push bx                     ; and the INT's offset
        push ax
        push cx
        call textScreen
        call newLine
        mov si, notProvidedMessage
        call print
        pop ax
        call hexByte                ; the interrupt's number
        mov si, axMessage
        call print
        pop ax
        call hexWord
        mov si, atMessage
        call print
        pop bx
        pop ax
        call hexWord
        mov al, ':'
        call putChar
        mov ax, bx
        call hexWord
        mov si, isNotProvidedMessage
        call print
        jmp halt

; INT 24h, the critical error handler, which DOS calls when a device
; fails; nothing here does, so a call is a program's.
int24:
        mov cl, 0x24
        jmp notProvided

; Function 09h: writes the text at DS:DX up to a '$' to the console, each
; tab as spaces to the next multiple of 8 columns, after the Ctrl-C check.
; AL = '$' after it.
writeString:
        call breakCheck
        push si
        mov si, dx
.next:
        mov al, [si]
        inc si
        cmp al, '$'
        je .done
        cmp al, 9
        je .tab
        call putChar
        jmp .next
.tab:
        push ax
        push bx
        push cx
        push dx
.space:
        mov al, ' '
        call putChar
        mov ah, 0x0F                ; BH = the active page
        int 0x10
        mov ah, 0x03                ; DL = the cursor's column
        int 0x10
        test dl, 7
        jnz .space
        pop dx
        pop cx
        pop bx
        pop ax
        jmp .next
.done:
        pop si
        iret

; breakCheck: DOS's check for a break, made by its console functions
; (here function 09h) before they act. A break is a Ctrl-C keystroke
; (character 03h) or the empty keystroke that the BIOS stores for
; Ctrl-Break, at the head of the BIOS's keyboard buffer. That keystroke is
; taken out, "^C" and a new line are written, as DOS does, and INT 23h is
; called with the registers of the call. The handler may return with IRET
; (or with RETF and CF clear), and the function goes on; with RETF and CF
; set, the program is ended. A handler that ends the program itself
; (function 4Ch) does not come back at all.
;
; DOS learns of a Ctrl-Break through INT 1Bh, which its console driver
; hooks to mark the break for the next check. Here the empty keystroke
; that the BIOS puts into its buffer for it tells the check instead, and
; INT 1Bh stays the BIOS's. The one break a mark would catch and the
; keystroke does not is one whose keystroke a program has taken out of
; the BIOS's buffer itself before its next call of 09h; a program that
; reads the BIOS's keyboard so handles Ctrl-Break on its own, as OCTA.COM
; does (it hooks INT 1Bh for its run and ends with status 130).
breakCheck:
        push ax
        mov ah, 0x01
        int 0x16
        jz .none
        cmp al, 3
        je .break
        test ax, ax
        jnz .none
.break:
        xor ah, ah                  ; take the keystroke out
        int 0x16
        push si
        mov si, breakEcho
        call print
        pop si
        pop ax
        mov [cs:breakStack], sp
        clc
        int 0x23
        mov sp, [cs:breakStack]     ; a RETF leaves the flags behind
        jc breakEnds
        ret
.none:
        pop ax
        ret

; INT 23h as a program finds it: a break ends the program, with status 0.
int23:
breakEnds:
        mov al, 0

; Function 4Ch: ends the program with status AL. As DOS does, the vectors
; 22h, 23h and 24h are put back from the PSP and the program's end goes
; on at the address in INT 22h.
terminate:
        mov [cs:exitStatus], al
        cld
        mov ax, PROGRAM_SEGMENT
        mov ds, ax
        mov si, PSP_VECTORS
        xor ax, ax
        mov es, ax
        mov di, 0x22 * 4
        mov cx, 6
        cli
        rep movsw
        sti
        jmp far [es:0x22 * 4]

; INT 20h: ends the program with status 0.
int20:
        mov al, 0
        jmp terminate

%include "processor.inc"

stage2CodeEnd:

; The vectors set for every run: the number, then the handler.
vectors:
        db 0x20
        dw int20
        db 0x21
        dw int21
        db 0x22
        dw programEnded
        db 0x23
        dw int23
        db 0x24
        dw int24
vectorsEnd:

programName     db "OCTA    COM"
oldProcessorMessage db "This demo needs a 386 or later processor.", 0
noProgramMessage db "OCTA.COM is missing or damaged.", 0
damagedMessage  db "The program on this disk is damaged.", 0
statusMessage   db "Exit status ", 0
againMessage    db "; any key starts the demo again.", 13, 10, 0
notProvidedMessage db "Stopped: INT ", 0
axMessage       db "h with AX=", 0
atMessage       db "h at ", 0
isNotProvidedMessage db " is not provided here.", 0
breakEcho       db "^C", 13, 10, 0

; Data that changes, in the loader's own memory.
dataStart       dw 0                ; the first sector of cluster 2
programBytes    dw 0
runStart        dw 0                ; the file's sectors waiting to be read
fatSector       dw 0xFFFF           ; the FAT's sectors in FAT_BUFFER: none
fatSectorCount  dw 0
breakStack      dw 0
exitStatus      db 0

; The checksum of OCTA.COM, which make-image writes into the last word
; of the loader's last sector.
        times (($ - $$ + 2 + SECTOR_BYTES - 1) / SECTOR_BYTES) * SECTOR_BYTES - 2 - ($ - $$) db 0
programCheck    dw 0
loaderEnd:
LOADER_SECTORS  equ (loaderEnd - $$) / SECTOR_BYTES

%if LOADER_SECTORS < 2
%error "the loader has no stage 2"
%endif

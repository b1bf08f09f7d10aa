| The 68000 of the DREQ stream (loaded at 0x200): starts the 32X, waits for the master's
| comm 0 = 'M', then streams 1,024 words through the DREQ FIFO, never writing while it is
| full. The words start at 0x1234 and grow by 0x1357. With SLOW set, it waits about 200
| cycles after each word, so the stream takes more than a frame.
	.text
start:
	move.w	#3, 0xA15100
wait_master:
	cmp.w	#0x4D, 0xA15120
	bne.s	wait_master
	move.w	#1024, 0xA15110
	move.w	#4, 0xA15106
	move.w	#0x1234, %d0
	move.w	#1023, %d1
next_word:
	btst	#7, 0xA15107
	bne.s	next_word
	move.w	%d0, 0xA15112
	add.w	#0x1357, %d0
.ifdef SLOW
	move.w	#19, %d2
pause:
	dbra	%d2, pause
.endif
	dbra	%d1, next_word
done:
	bra.s	done

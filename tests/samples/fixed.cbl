      *> lines 9 effective 5 comment 3 blank 1 chars 92
000100 IDENTIFICATION DIVISION.                                         SEQ00001
000200* a fixed-form comment line
000300/ a page-eject comment line
       PROGRAM-ID. SAMPLE.
000500 
       PROCEDURE DIVISION.
           DISPLAY "*> not a comment" *> a comment
           STOP RUN.

      *> lines 7 effective 4 comment 2 blank 1 chars 80
       >>SOURCE FORMAT IS FREE
*> a free-form comment
IDENTIFICATION DIVISION.
PROGRAM-ID. FREE-SAMPLE.

display 'it''s' *> trailing

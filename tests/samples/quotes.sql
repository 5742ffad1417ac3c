-- lines 9 effective 5 comment 3 blank 1 chars 70
SELECT 'it''s -- not a comment' AS a, -- a comment
       '/* nor this */' AS b
FROM t /* a block
comment */ WHERE x = 'a
b'; -- the string went on

/* only a comment */
-- and another

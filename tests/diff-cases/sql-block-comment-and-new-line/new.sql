-- expect: modified a=1 c=0 d=0
/* header
   changed text */
SELECT a FROM t;
SELECT b FROM t;

-- expect: modified a=1 c=0 d=0
/* header
   text */
SELECT a FROM t;

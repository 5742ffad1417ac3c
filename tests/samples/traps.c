// lines 15 effective 10 comment 3 blank 2 chars 197
#include <stdio.h>

/* a block comment with "quotes" and // inside
   over two lines */
static const char* s = "/* not a comment */";
static const char* t = "// nor this";
char q = '"'; // a quote in a character literal
char b = '\\'; /* a backslash */ int x;
const char* path = "C:\\dir\\";
/* lead */ int y; /* trail */
  	
int main(void) {
  return printf("%s%s\"\n", s, t) > 0 ? 0 : 1; // ok
}

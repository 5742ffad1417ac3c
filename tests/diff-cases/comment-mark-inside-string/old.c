// expect: modified a=1 c=0 d=0
char *s = "/*";
int a;

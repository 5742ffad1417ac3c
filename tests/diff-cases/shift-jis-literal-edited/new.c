// expect: modified a=0 c=1 d=0
const char *t = "—\’è";
int n;

// expect: unchanged a=0 c=0 d=0
/* WŒv */
const char *t = "•\¦";

// expect: unchanged a=0 c=0 d=0
/* 集計 */
const char *t = "表示";

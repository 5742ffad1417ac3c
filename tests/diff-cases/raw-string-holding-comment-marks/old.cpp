// expect: modified a=0 c=1 d=0
auto s = R"x(a // b /* c)x";
int n = 1;

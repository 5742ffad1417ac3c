// expect: modified a=4 c=0 d=0
int f(void) {
  return 1;
}

int g(void) {
  return 2;
}

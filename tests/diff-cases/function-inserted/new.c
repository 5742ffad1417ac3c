// expect: modified a=4 c=0 d=0
int f(void) {
  return 1;
}

int h(int x) {
  /* new */
  x++;
  return x;
}

int g(void) {
  return 2;
}

// expect: modified a=0 c=0 d=0
struct s {
	int a;
	int b;
};

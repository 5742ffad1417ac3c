// lines 12 effective 9 comment 2 blank 1 chars 203
#include <string>

const char* a = R"(// not a comment)";
const char* b = R"x(a )" b)x"; // the first )" does not end it
const char* c = R"-(first
/* inside the raw string */
)-";
auto d = u8R"(x)" "/*"; // a prefixed raw string, then an ordinary one
auto e = R"x"; // no "(" on the line: an ordinary string
/* a block comment */
int main() { return a[0] + b[0] + c[0] + d[0] + e[0] == 0; }

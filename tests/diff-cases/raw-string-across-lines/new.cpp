// expect: modified a=1 c=0 d=0
auto s = R"(
// not a comment
// nor this
)";

// lines 8 effective 5 comment 2 blank 1 chars 108
#pragma once

/* A header shares the literals of C++: */
constexpr const char* kRaw = R"sql(SELECT '--' /* x */)sql";
constexpr char kQuote = '\'';  // an escaped quote
#define TEXT "a \
b" // the string went on

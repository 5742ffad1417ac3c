// lines 14 effective 9 comment 4 blank 1 chars 152
using System;

class Sample {
  string a = @"C:\dir\"; // a backslash is text in a verbatim string
  string b = @"say ""hi"" // not a comment";
  string c = $@"{a}
/* still the string */ {b}";
  char d = '/'; /* a slash */
  string e = "\"//\""; // escaped quotes
}
/*
  block comment
*/

// lines 8 effective 6 comment 1 blank 1 chars 92
package main

var raw = `C:\dir\ // not a comment
/* nor this */`
var s = "a \" b" // comment
var r = '\''
/* block */ func main() {}

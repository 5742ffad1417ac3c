// expect: modified a=0 c=1 d=0
var p = @"C:\dir\""y""";  // path
var q = 1;

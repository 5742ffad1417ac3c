// expect: modified a=0 c=1 d=0
var p = @"C:\dir\""x""";  // path
var q = 1;
